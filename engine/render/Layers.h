// Named layers (32, by index; each scene object is on one) and sorting layers
// (an ordered list, "Default" first). Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumo::engine {

class Layers {
public:
    // -1 for a name no layer has.
    static int NameToLayer(std::string_view name);
    // Empty for an unnamed layer or one out of range.
    static std::string LayerToName(int layer);
    // Names a layer 0..31 (content defines its own, such as "Select"); false out of range.
    static bool SetLayerName(int layer, std::string name);
    // The mask of the named layers; unknown names add nothing.
    static int GetMask(const std::vector<std::string>& names);
};

class SortingLayers {
public:
    // Adds a sorting layer after the others (nothing when it exists); its place.
    static int Add(std::string name);
    // Place in the order; unknown names sort as "Default".
    static int IndexOf(std::string_view name);
    static std::vector<std::string> Names();
    // Back to "Default" alone (tests).
    static void Reset();
};

}  // namespace lumo::engine
