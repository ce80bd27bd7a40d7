/*
 * Forwards each call to the native more-games object, which is fetched from AndroidHelper again
 * every time, so no handle is kept between calls. The image and icon paths come back through
 * Text() as optional strings. The icon list alone is reshaped, by SplitIcons, which touches no
 * native object.
 */
#include "services/QorvMoreGamesAdapter.h"

#include "services/AndroidHelper.h"
#include "services/NativeTypes.h"

namespace lumo {
namespace {
using engine::NativeValue;
NativeValue MoreGames() { return AndroidHelper::getMoregamesManagerAndroidObject(); }
std::optional<std::string> Text(const char* method) {
    return AndroidHelper::Call(MoreGames(), method, native::kString).AsString();
}
}  // namespace

QorvMoreGamesAdapter* QorvMoreGamesAdapter::getInstance() {
    static QorvMoreGamesAdapter instance;
    return &instance;
}

void QorvMoreGamesAdapter::setVessomName(const std::string& receiverName) {
    // The native name is spelt differently from this method's, as it is for getIconsPath and
    // refresh; a call has to use the native spelling.
    AndroidHelper::Call(MoreGames(), "setVessName", native::kVoid, {NativeValue::String(receiverName)});
}
std::optional<std::string> QorvMoreGamesAdapter::getButtonImagePath() { return Text("getButtonImagePath"); }
std::optional<std::string> QorvMoreGamesAdapter::getDefaultAppIconPath() { return Text("getDefaultAppIconPath"); }
std::optional<std::string> QorvMoreGamesAdapter::getFirstAppIconPath() { return Text("getFirstAppIconPath"); }
std::optional<std::string> QorvMoreGamesAdapter::getSmallButtonImagePath() { return Text("getSmallButtonImagePath"); }
void QorvMoreGamesAdapter::show(MoreGameAnimationType animation) {
    AndroidHelper::Call(MoreGames(), "show", native::kVoid, {NativeValue::Int(static_cast<int32_t>(animation))});
}
std::optional<std::vector<std::string>> QorvMoreGamesAdapter::getIconsPath() {
    return SplitIcons(Text("getIconsPathForZrob3D"));
}
void QorvMoreGamesAdapter::refresh() { AndroidHelper::Call(MoreGames(), "init", native::kVoid); }
void QorvMoreGamesAdapter::clickedMoreGameButton(int32_t index) {
    AndroidHelper::Call(MoreGames(), "clickedMoreGameButton", native::kVoid, {NativeValue::Int(index)});
}
void QorvMoreGamesAdapter::moreGameIconChanged(int32_t index) {
    AndroidHelper::Call(MoreGames(), "moreGameIconChanged", native::kVoid, {NativeValue::Int(index)});
}

// An empty text gives null, but a text of commas alone gives an empty list.
std::optional<std::vector<std::string>> QorvMoreGamesAdapter::SplitIcons(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    std::vector<std::string> out;
    size_t start = 0;
    // Less-or-equal lets the last piece be handled like the others. "a,,b," yields a and b: the
    // empty pieces at 2 and 5 are skipped, then start becomes 6 and the loop ends.
    while (start <= text->size()) {
        size_t comma = text->find(',', start);
        if (comma == std::string::npos) comma = text->size();
        if (comma > start) out.push_back(text->substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

}  // namespace lumo
