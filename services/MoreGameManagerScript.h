// MoreGameManagerScript: the shell's face of the native more-games list. On a
// phone it forwards (a native failure throws engine::NativeError); off a phone it
// calls nothing and answers "" or a null list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/EngineObject.h"
#include "services/MoreGameAnimationType.h"

namespace lumo {

class MoreGameManagerScript : public engine::EngineObject {
public:
    void setVessomNameForMGM(const std::string& receiverName);
    // Local icon file paths, or null.
    std::optional<std::vector<std::string>> getIconsPath();
    std::optional<std::string> getButtonImagePath();
    std::optional<std::string> getDefaultAppIconPath();
    std::optional<std::string> getFirstAppIconPath();
    std::optional<std::string> getSmallButtonImagePath();
    void refresh();
    void show(MoreGameAnimationType animation);
    void clickedMoreGameButton(int32_t index);
    void moreGameIconChanged(int32_t index);
};

}  // namespace lumo
