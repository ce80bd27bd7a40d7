// Device: what the runner or a test says the app runs on. Off a phone every
// native facade answers its fixed default.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumo::engine {

enum class Platform { Desktop, Android, IOS };

// How the engine reports the internet: not at all, over carrier data, or over a local network.
enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

std::string_view PlatformName(Platform p);
std::optional<Platform> ParsePlatform(std::string_view name);

struct Device {
    Platform platform = Platform::Desktop;
    std::string language = "English";  // system language name, as the phone reports it
    int screenWidth = 1080;
    int screenHeight = 1920;
    NetworkReachability reachability = NetworkReachability::ReachableViaLocalAreaNetwork;

    bool IsPhone() const { return platform == Platform::Android || platform == Platform::IOS; }
};

}  // namespace lumo::engine
