/*
 * Keeps two process-wide name tables, each built on first use: a fixed array of 32 layer names and
 * a growing list of sorting layers. Layer lookups scan the array and turn names into indices or
 * mask bits. A sorting layer's position is its rank, so additions go to the end and leave earlier
 * ranks alone.
 */
#include "engine/render/Layers.h"

#include <array>

namespace lumo::engine {
namespace {

std::array<std::string, 32>& LayerNames() {
    static std::array<std::string, 32> names = [] {
        std::array<std::string, 32> n;
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        // Slot 3 stays unnamed until SetLayerName fills it.
        n[4] = "Water";
        n[5] = "UI";
        return n;
    }();
    return names;
}

std::vector<std::string>& Sorting() {
    static std::vector<std::string> names{"Default"};
    return names;
}

}  // namespace

int Layers::NameToLayer(std::string_view name) {
    // An empty name would otherwise match the first unnamed slot, such as 3.
    if (name.empty()) return -1;
    auto& n = LayerNames();
    for (int i = 0; i < 32; ++i)
        if (n[i] == name) return i;
    return -1;
}

std::string Layers::LayerToName(int layer) { return layer >= 0 && layer < 32 ? LayerNames()[layer] : std::string(); }

bool Layers::SetLayerName(int layer, std::string name) {
    if (layer < 0 || layer >= 32) return false;
    LayerNames()[layer] = std::move(name);
    return true;
}

int Layers::GetMask(const std::vector<std::string>& names) {
    // Unsigned, so that layer 31 can set the top bit. "Default" and "UI" give 1 | 32 = 33.
    unsigned mask = 0;
    for (const std::string& name : names)
        if (int l = NameToLayer(name); l >= 0) mask |= 1u << l;
    return static_cast<int>(mask);
}

int SortingLayers::Add(std::string name) {
    auto& s = Sorting();
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == name) return static_cast<int>(i);
    s.push_back(std::move(name));
    return static_cast<int>(s.size() - 1);
}

int SortingLayers::IndexOf(std::string_view name) {
    auto& s = Sorting();
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == name) return static_cast<int>(i);
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == "Default") return static_cast<int>(i);
    return 0;
}

std::vector<std::string> SortingLayers::Names() { return Sorting(); }
void SortingLayers::Reset() { Sorting() = {"Default"}; }

}  // namespace lumo::engine
