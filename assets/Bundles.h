// Bundles: one request waiting for a bundle that is being loaded.
#pragma once

#include <functional>
#include <string>

namespace lumo::engine {
class AssetBundle;
}

namespace lumo {

struct Bundles {
    std::string name;                                    // lower-case bundle path waited for
    std::function<void(engine::AssetBundle*)> onSuccess; // may be empty
    std::function<void()> onFailed;                      // may be empty
};

}  // namespace lumo
