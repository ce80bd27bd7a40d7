#include "engine/lua/ApiReference.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include <nlohmann/json.hpp>

namespace lumo::engine {
namespace {

// One member as the reference shows it, whatever its declaration.
struct Row {
    std::string name;
    std::string kind;  // method, property, field, event, callback, enum
    bool isStatic = false;
    bool readOnly = false;
    std::vector<std::string> args;  // methods
    std::string type;               // a value's type, a method's result
    std::string doc;
    std::vector<std::pair<std::string, long long>> values;  // enums
};

const char* KindName(MemberKind k) {
    switch (k) {
        case MemberKind::Field: return "field";
        case MemberKind::Property: return "property";
        case MemberKind::Event: return "event";
        case MemberKind::Callback: return "callback";
    }
    return "field";
}

std::vector<Row> RowsOf(const ClassInfo& c) {
    std::vector<Row> rows;
    for (const FieldInfo& f : c.fields) {
        Row r{f.name, KindName(f.kind), f.isStatic, f.set == nullptr, {}, {}, f.doc, {}};
        if (f.signature) r.type = f.signature().result;
        rows.push_back(std::move(r));
    }
    for (const MethodInfo& m : c.methods) {
        LuaSignature sig = m.signature ? m.signature() : m.rawSignature;
        rows.push_back({m.name, "method", m.isStatic, false, sig.args, sig.result, m.doc, {}});
    }
    for (const EnumInfo& e : c.enums) rows.push_back({e.name, "enum", true, true, {}, {}, e.doc, e.values});
    return rows;
}

// instance, static or enum: how scripts use the class.
std::string ClassKind(const ClassInfo& c) {
    bool instanceMembers = false;
    for (const FieldInfo& f : c.fields) instanceMembers = instanceMembers || !f.isStatic;
    for (const MethodInfo& m : c.methods) instanceMembers = instanceMembers || !m.isStatic;
    if (c.isObject || instanceMembers || c.base) return "instance";
    if (c.fields.empty() && c.methods.empty() && !c.enums.empty()) return "enum";
    return "static";
}

std::vector<const ClassInfo*> Exposed(const ClassRegistry& registry) {
    std::vector<const ClassInfo*> out;
    for (const ClassInfo* c : registry.All())
        if (c->exposed) out.push_back(c);
    std::sort(out.begin(), out.end(), [](const ClassInfo* a, const ClassInfo* b) { return a->FullName() < b->FullName(); });
    return out;
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
    return out;
}

std::string EnumValues(const Row& r) {
    std::string out;
    for (size_t i = 0; i < r.values.size(); ++i)
        out += (i ? ", " : "") + r.values[i].first + " = " + std::to_string(r.values[i].second);
    return out;
}

// "Name(a, b): R", "name: T" or "Name = {A = 1}".
std::string Shape(const Row& r) {
    if (r.kind == "method") return r.name + "(" + Joined(r.args) + ")" + (r.type.empty() ? "" : ": " + r.type);
    if (r.kind == "enum") return r.name + " = {" + EnumValues(r) + "}";
    return r.name + ": " + r.type;
}

std::string KindLine(const Row& r) {
    std::string k = r.kind == "enum" ? "enum" : (r.isStatic ? "static " : "") + r.kind;
    if (r.readOnly && r.kind != "method" && r.kind != "enum" && r.kind != "event") k += ", read-only";
    return k;
}

std::string Heading(const ClassInfo& c) {
    std::string h = ClassKind(c);
    if (!c.outer.empty()) h += ", nested in " + c.outer;
    if (c.base && c.base->exposed) h += ", inherits " + c.base->FullName();
    return h;
}

// GitHub-style anchor of a heading.
std::string Anchor(const std::string& heading) {
    std::string a;
    for (char ch : heading) {
        if (std::isalnum(static_cast<unsigned char>(ch))) a += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        else if (ch == '_' || ch == '-') a += ch;
    }
    return a;
}

std::string Cell(std::string s) {
    std::string out;
    for (char ch : s) out += ch == '|' ? std::string("\\|") : std::string(1, ch);
    return out;
}

}  // namespace

std::string ApiText(const ClassRegistry& registry) {
    std::ostringstream out;
    for (const ClassInfo* c : Exposed(registry)) {
        out << c->FullName() << " (" << Heading(*c) << ")";
        if (!c->doc.empty()) out << ": " << c->doc;
        out << "\n";
        for (const Row& r : RowsOf(*c)) {
            out << "  " << KindLine(r) << "  " << Shape(r);
            if (!r.doc.empty()) out << "  -- " << r.doc;
            out << "\n";
        }
    }
    return out.str();
}

std::string ApiJson(const ClassRegistry& registry) {
    nlohmann::ordered_json classes = nlohmann::ordered_json::array();
    for (const ClassInfo* c : Exposed(registry)) {
        nlohmann::ordered_json j;
        j["name"] = c->FullName();
        j["kind"] = ClassKind(*c);
        j["nested"] = !c->outer.empty();
        if (!c->outer.empty()) j["outer"] = c->outer;
        if (c->base && c->base->exposed) j["base"] = c->base->FullName();
        j["description"] = c->doc;
        nlohmann::ordered_json members = nlohmann::ordered_json::array();
        for (const Row& r : RowsOf(*c)) {
            nlohmann::ordered_json m;
            m["name"] = r.name;
            m["kind"] = r.kind;
            m["static"] = r.isStatic;
            if (r.kind == "method") {
                m["args"] = r.args;
                m["result"] = r.type;
            } else if (r.kind == "enum") {
                nlohmann::ordered_json values = nlohmann::ordered_json::object();
                for (auto& [n, v] : r.values) values[n] = v;
                m["values"] = values;
            } else {
                m["type"] = r.type;
                m["readOnly"] = r.readOnly;
            }
            m["description"] = r.doc;
            members.push_back(std::move(m));
        }
        j["members"] = std::move(members);
        classes.push_back(std::move(j));
    }
    nlohmann::ordered_json root;
    root["classes"] = std::move(classes);
    return root.dump(2) + "\n";
}

std::string ApiMarkdown(const ClassRegistry& registry) {
    std::ostringstream out;
    out << "# Lua API reference\n\n"
           "Generated from the class declarations by `lumo api --markdown`; do not edit by hand.\n"
           "Regenerate it with `bash scripts/lua-api.sh`. How scripts use these: docs/lua-guide.md.\n\n"
           "Instance members are used on an object (`obj.name`, `obj:Method(...)`); static members on the\n"
           "class table (`Class.name`, `Class.Method(...)`). Types are Lua-side: `integer` and `number` are\n"
           "both Lua numbers (an integer is taken as a whole number), `T[]` is an array table, `T?` may be\n"
           "nil, `any` is any Lua value. Writing a member that is read-only, or one that does not exist,\n"
           "raises an error.\n\n";
    auto classes = Exposed(registry);
    out << "## Classes\n\n";
    for (const ClassInfo* c : classes)
        out << "- [" << c->FullName() << "](#" << Anchor(c->FullName()) << ") (" << ClassKind(*c) << ")"
            << (c->doc.empty() ? "" : ": " + c->doc) << "\n";
    for (const ClassInfo* c : classes) {
        out << "\n## " << c->FullName() << "\n\n*" << Heading(*c) << ".*";
        if (!c->doc.empty()) out << " " << c->doc;
        out << "\n";
        auto rows = RowsOf(*c);
        if (rows.empty()) continue;
        out << "\n| Member | Kind | Description |\n|---|---|---|\n";
        for (const Row& r : rows)
            out << "| `" << Cell(Shape(r)) << "` | " << KindLine(r) << " | " << Cell(r.doc) << " |\n";
    }
    return out.str();
}

std::vector<std::string> MissingDescriptions(const ClassRegistry& registry) {
    std::vector<std::string> missing;
    for (const ClassInfo* c : Exposed(registry)) {
        if (c->doc.empty()) missing.push_back(c->FullName());
        for (const Row& r : RowsOf(*c))
            if (r.doc.empty()) missing.push_back(c->FullName() + "." + r.name);
    }
    return missing;
}

}  // namespace lumo::engine
