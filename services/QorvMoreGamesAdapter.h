// QorvMoreGamesAdapter: the native more-games (cross-promotion) manager. Native
// failures throw engine::NativeError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/MoreGameAnimationType.h"

namespace lumo {

class QorvMoreGamesAdapter {
public:
    // Made on first use, kept for the process.
    static QorvMoreGamesAdapter* getInstance();

    void setVessomName(const std::string& receiverName);
    std::optional<std::string> getButtonImagePath();
    std::optional<std::string> getDefaultAppIconPath();
    std::optional<std::string> getFirstAppIconPath();
    std::optional<std::string> getSmallButtonImagePath();
    void show(MoreGameAnimationType animation);
    // The native comma-separated text as its non-empty pieces, in order; null
    // for a null or empty text.
    std::optional<std::vector<std::string>> getIconsPath();
    void refresh();
    void clickedMoreGameButton(int32_t index);
    void moreGameIconChanged(int32_t index);

    // Splits like getIconsPath (exposed for tests).
    static std::optional<std::vector<std::string>> SplitIcons(const std::optional<std::string>& text);

private:
    QorvMoreGamesAdapter() = default;
};

}  // namespace lumo
