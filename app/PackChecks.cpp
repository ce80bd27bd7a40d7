/*
 * Checks a content source tree and collects readable errors instead of stopping at the first.
 * CheckContent declares the script classes, merges each bundle folder with its server overlay, and
 * then looks at the templates and sprites in it. Templates are walked object by object against the
 * class registry, sprites are matched with the textures of their own bundle. Both add close right
 * names from NearestNames to their messages.
 */
#include "app/PackChecks.h"

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "app/Commands.h"
#include "engine/files/FileUtil.h"
#include "engine/lua/ClassInfo.h"

namespace lumo::app {
namespace fs = std::filesystem;
namespace {

using engine::ClassInfo;
using engine::ClassRegistry;
using nlohmann::json;

// Edit distance with insertions, deletions and substitutions at cost 1, letter case ignored. One
// row is enough: after round i, row[j] is the distance between the first i characters of a and the
// first j of b. "Imge" against "image" gives 1, for the missing a.
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is saved before it is overwritten, because the next column needs it
            // as its diagonal.
            size_t up = row[j];
            bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (same ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

// Gives a ready suffix such as " (nearest: A, B)", or an empty text when no name is close, so
// callers can append it without a test.
std::string Nearest(const std::string& name, const std::vector<std::string>& candidates) {
    std::vector<std::string> near = NearestNames(name, candidates);
    if (near.empty()) return "";
    std::string out = " (nearest: ";
    for (size_t i = 0; i < near.size(); ++i) out += (i ? ", " : "") + near[i];
    return out + ")";
}

bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "line L, column C" of a byte offset (1-based) of `text`.
std::string Where(const std::string& text, size_t byte) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Parses a JSON file of the source; false with an error naming line and column.
bool ParseJson(const fs::path& file, json& doc, std::vector<std::string>& errors) {
    std::string text, why;
    if (!engine::ReadFile(file.string(), text, &why)) {
        errors.push_back(file.string() + ": " + why);
        return false;
    }
    try {
        doc = json::parse(text);
        return true;
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        // The reader's message repeats its own position: keep what it says after it.
        if (size_t at = what.find("; "); at != std::string::npos) what = what.substr(at + 2);
        errors.push_back(file.string() + ": JSON error at " + Where(text, e.byte) + ": " + what);
        return false;
    }
}

// The record class a field holds, when it holds a declared plain record.
const ClassInfo* RecordOf(const engine::FieldInfo& f) {
    // A field without a signature tells nothing about its type, so its value is not looked into.
    if (!f.signature) return nullptr;
    const ClassInfo* c = ClassRegistry::Global().Find(f.signature().result);
    return c && !c->isObject ? c : nullptr;
}

// Includes inherited fields by following the base classes, so a suggestion can name a field
// declared higher up.
std::vector<std::string> LoadableFields(const ClassInfo* cls) {
    std::vector<std::string> names;
    for (const ClassInfo* c = cls; c; c = c->base)
        for (const engine::FieldInfo& f : c->fields)
            if (f.load) names.push_back(f.name);
    return names;
}

// Checks one template file. Object walks the tree of objects, Component looks up each component's
// class, and Fields compares the keys with it. The errors vector is held by reference and has to
// outlive the check.
class TemplateCheck {
public:
    TemplateCheck(const fs::path& file, std::vector<std::string>& errors) : m_file(file.string()), m_errors(errors) {
        for (const ClassInfo* c : ClassRegistry::Global().All())
            if (c->isComponent && c->addComponent) m_componentTypes.push_back(c->FullName());
    }

    void Object(const json& node, const std::string& path) {
        if (!node.is_object()) {
            Fail(path, "is not a JSON object");
            return;
        }
        std::string name = "Object";
        if (auto it = node.find("name"); it != node.end() && it->is_string()) name = it->get<std::string>();
        // The path tells objects apart in messages: a child B of the root A is reported as "A/B".
        std::string here = path.empty() ? name : path + "/" + name;
        if (auto comps = node.find("components"); comps != node.end() && comps->is_array())
            for (const json& c : *comps) Component(c, here);
        if (auto kids = node.find("children"); kids != node.end() && kids->is_array())
            for (const json& k : *kids) Object(k, here);
    }

private:
    void Component(const json& c, const std::string& object) {
        // Anything that is not an object yields end() too, so both mistakes share one message.
        auto type = c.is_object() ? c.find("type") : c.end();
        if (type == c.end() || !type->is_string()) {
            Fail(object, "has a component without a \"type\" name");
            return;
        }
        std::string name = type->get<std::string>();
        const ClassInfo* cls = ClassRegistry::Global().Find(name);
        // The same conditions as in the constructor, so each suggested name would itself pass.
        // Without a class the fields can't be checked, hence the return.
        if (!cls || !cls->isComponent || !cls->addComponent) {
            Fail(object, "no component type \"" + name + "\"" + Nearest(name, m_componentTypes));
            return;
        }
        if (auto fields = c.find("fields"); fields != c.end() && fields->is_object())
            Fields(*fields, cls, object, name);
    }

    void Fields(const json& fields, const ClassInfo* cls, const std::string& object, const std::string& owner) {
        for (auto& [key, value] : fields.items()) {
            const engine::FieldInfo* f = cls->FindField(key);
            // A field that exists but has no loader is reported like an unknown one. The loop goes
            // on, so one run lists every bad key of the component.
            if (!f || !f->load) {
                Fail(object, owner + " has no field \"" + key + "\"" + Nearest(key, LoadableFields(cls)));
                continue;
            }
            // Goes down into records only when the value is an object, and extends the owner: a
            // bad key inside field b of component A is reported against "A.b". Only names are
            // checked here, not the types of values.
            if (const ClassInfo* record = RecordOf(*f); record && value.is_object())
                Fields(value, record, object, owner + "." + key);
        }
    }

    void Fail(const std::string& object, const std::string& what) {
        m_errors.push_back(m_file + ": object \"" + object + "\": " + what);
    }

    std::string m_file;
    std::vector<std::string>& m_errors;
    std::vector<std::string> m_componentTypes;
};

bool IsTexture(const std::string& file) {
    return EndsWith(file, ".png") || EndsWith(file, ".jpg") || EndsWith(file, ".jpeg");
}

std::string Stem(const std::string& file) { return file.substr(0, file.rfind('.')); }

// Every bundle folder of the source (an app's bundles/<name>/), each with its files
// from the source and the overlay laid over it, by file name.
std::map<fs::path, std::map<std::string, fs::path>> BundleFolders(const fs::path& src) {
    std::map<fs::path, std::map<std::string, fs::path>> out;
    std::error_code ec;
    // The order matters: the overlay comes second, so its file replaces the source's entry of the
    // same name.
    for (const fs::path& root : {src, src / "server-overlay"}) {
        if (!fs::is_directory(root, ec)) continue;
        for (const auto& app : fs::directory_iterator(root, ec)) {
            fs::path bundles = app.path() / "bundles";
            if (!fs::is_directory(bundles, ec)) continue;
            for (const auto& bundle : fs::directory_iterator(bundles, ec)) {
                if (!bundle.is_directory(ec)) continue;
                // The key is relative to the root, so app/bundles/x in the source and in the
                // overlay share one entry.
                auto& files = out[fs::relative(bundle.path(), root, ec)];
                for (const auto& f : fs::recursive_directory_iterator(bundle.path(), ec))
                    if (f.is_regular_file(ec)) files[fs::relative(f.path(), bundle.path(), ec).string()] = f.path();
            }
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> NearestNames(const std::string& name, const std::vector<std::string>& candidates) {
    // Close enough to be a slip of the keyboard: a third of the name, at least 2.
    const size_t limit = std::max<size_t>(2, name.size() / 3);
    std::vector<std::pair<size_t, std::string>> scored;
    std::set<std::string> seen;
    for (const std::string& c : candidates) {
        if (!seen.insert(c).second) continue;
        size_t d = EditDistance(name, c);
        if (d <= limit) scored.emplace_back(d, c);
    }
    // Pairs sort by distance first and then by name, so equal distances come out in a fixed order.
    std::sort(scored.begin(), scored.end());
    std::vector<std::string> out;
    for (size_t i = 0; i < scored.size() && i < 3; ++i) out.push_back(scored[i].second);
    return out;
}

void CheckContent(const fs::path& src, std::vector<std::string>& errors) {
    // Has to come first: the template checks look classes up in the registry.
    DeclareAllApis();
    for (const auto& [bundle, files] : BundleFolders(src)) {
        // Textures are gathered before any sprite is checked, since files come in name order and a
        // sprite may precede its texture.
        std::vector<std::string> textures;
        for (const auto& [name, path] : files)
            if (IsTexture(name)) textures.push_back(Stem(name));
        for (const auto& [name, path] : files) {
            json doc;
            if (EndsWith(name, ".template.json")) {
                if (ParseJson(path, doc, errors)) TemplateCheck(path, errors).Object(doc, "");
            } else if (EndsWith(name, ".sprite.json")) {
                if (!ParseJson(path, doc, errors)) continue;
                auto tex = doc.is_object() ? doc.find("texture") : doc.end();
                std::string texture = tex != doc.end() && tex->is_string() ? tex->get<std::string>() : "";
                if (std::find(textures.begin(), textures.end(), texture) != textures.end()) continue;
                // The ending is dropped for the search: "icon.png" is 4 edits from "icon", over
                // its limit of 2, while "icon" matches exactly.
                std::string stem = IsTexture(texture) ? Stem(texture) : texture;
                errors.push_back(path.string() + ": the sprite names the texture \"" + texture + "\", which bundle " +
                                 bundle.filename().string() + " does not have" + Nearest(stem, textures) +
                                 "; a texture is named by its file name without the ending");
            }
        }
    }
}

}  // namespace lumo::app
