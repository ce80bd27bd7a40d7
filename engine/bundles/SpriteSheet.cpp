/*
 * Parses the whole text into a pugixml tree, then walks the root's children and turns each element
 * into a frame, all four numbers going through one strict reader. The first bad frame ends the
 * walk with false, and `frames` then still holds those read before it, so its contents count only
 * on true.
 */
#include "engine/bundles/SpriteSheet.h"

#include <charconv>
#include <cmath>

#include <pugixml.hpp>

namespace lumo::engine {
namespace {

bool Number(const pugi::xml_node& node, const char* name, double& out) {
    pugi::xml_attribute a = node.attribute(name);
    if (!a) return false;
    std::string_view v = a.value();
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    // from_chars accepts neither leading blanks nor a plus sign, so both are removed first.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    // from_chars stops at the first character it cannot use, so "12px" is caught by comparing
    // `end`. It also reads "inf" and "nan", which isfinite refuses.
    return !v.empty() && ec == std::errc() && end == v.data() + v.size() && std::isfinite(out);
}

}  // namespace

bool ParseSpriteSheet(std::string_view xml, std::vector<SheetFrame>& frames, std::string& reason) {
    frames.clear();
    pugi::xml_document doc;
    // parse_default minus nothing: escapes expand the predefined entities only, the
    // doctype is skipped unread, and pugixml never fetches anything.
    pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) {
        reason = std::string("sheet does not parse: ") + r.description() + " at byte " + std::to_string(r.offset);
        return false;
    }
    pugi::xml_node root = doc.document_element();
    if (std::string_view(root.name()) != "TextureAtlas") {
        reason = "sheet root is not TextureAtlas";
        return false;
    }
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        SheetFrame f;
        // A missing name gives an empty string and is no error. Signs and bounds are not checked
        // here either, as the picture's size is unknown.
        f.name = n.attribute("name").value();
        if (!Number(n, "x", f.x) || !Number(n, "y", f.y) || !Number(n, "width", f.width) ||
            !Number(n, "height", f.height)) {
            reason = "sheet frame '" + f.name + "' lacks a number among x, y, width and height";
            return false;
        }
        frames.push_back(std::move(f));
    }
    return true;
}

}  // namespace lumo::engine
