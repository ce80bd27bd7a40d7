/*
 * Converts between Platform values and their lowercase names, so parsing the name of any of the
 * three platforms gives the same platform back.
 */
#include "engine/core/Device.h"

namespace lumo::engine {

std::string_view PlatformName(Platform p) {
    switch (p) {
        case Platform::Desktop: return "desktop";
        case Platform::Android: return "android";
        case Platform::IOS: return "ios";
    }
    return "desktop";
}

std::optional<Platform> ParsePlatform(std::string_view name) {
    if (name == "desktop") return Platform::Desktop;
    if (name == "android") return Platform::Android;
    if (name == "ios") return Platform::IOS;
    // Matching is exact, so "Android" or an empty name ends here.
    return std::nullopt;
}

}  // namespace lumo::engine
