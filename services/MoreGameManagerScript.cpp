/*
 * Tests the platform afresh on every call and passes the work straight to the adapter singleton,
 * keeping no state of its own. The string getters hand back the adapter's optional as it is, so on
 * a phone a caller can still meet a null.
 */
#include "services/MoreGameManagerScript.h"

#include "services/PhonePlatform.h"
#include "services/QorvMoreGamesAdapter.h"

namespace lumo {
namespace {
// Called only after the phone test has passed, so off a phone the adapter is not even asked for.
QorvMoreGamesAdapter& Native() { return *QorvMoreGamesAdapter::getInstance(); }
// A present but empty string: has_value() is true, unlike std::nullopt.
std::optional<std::string> Empty() { return std::string(); }
}  // namespace

void MoreGameManagerScript::setVessomNameForMGM(const std::string& receiverName) {
    if (OnPhonePlatform()) Native().setVessomName(receiverName);
}
std::optional<std::vector<std::string>> MoreGameManagerScript::getIconsPath() {
    // Null here, not an empty vector, so callers must test the result before iterating.
    if (!OnPhonePlatform()) return std::nullopt;
    return Native().getIconsPath();
}
std::optional<std::string> MoreGameManagerScript::getButtonImagePath() {
    return OnPhonePlatform() ? Native().getButtonImagePath() : Empty();
}
std::optional<std::string> MoreGameManagerScript::getDefaultAppIconPath() {
    return OnPhonePlatform() ? Native().getDefaultAppIconPath() : Empty();
}
std::optional<std::string> MoreGameManagerScript::getFirstAppIconPath() {
    return OnPhonePlatform() ? Native().getFirstAppIconPath() : Empty();
}
std::optional<std::string> MoreGameManagerScript::getSmallButtonImagePath() {
    return OnPhonePlatform() ? Native().getSmallButtonImagePath() : Empty();
}
void MoreGameManagerScript::refresh() {
    if (OnPhonePlatform()) Native().refresh();
}
void MoreGameManagerScript::show(MoreGameAnimationType animation) {
    if (OnPhonePlatform()) Native().show(animation);
}
void MoreGameManagerScript::clickedMoreGameButton(int32_t index) {
    if (OnPhonePlatform()) Native().clickedMoreGameButton(index);
}
void MoreGameManagerScript::moreGameIconChanged(int32_t index) {
    if (OnPhonePlatform()) Native().moreGameIconChanged(index);
}

}  // namespace lumo
