/*
 * Forwards sharing and saving to the native SDK singleton behind a platform check. The share calls
 * are one-way: they return nothing and tell the receiver nothing here. SaveImage reports its
 * result twice, as its return value and as a message to the receiver named in m_receiverName, so
 * SetVessomNameForShare has to run before the first save for that message to carry a name.
 */
#include "services/ShareControllerScript.h"

#include "services/InternalSDKManagerScript.h"
#include "services/PhonePlatform.h"
#include "services/QorvInternalAdapter.h"

namespace lumo {
namespace {
QorvInternalAdapter& Native() { return *QorvInternalAdapter::getInstance(); }
}  // namespace

void ShareControllerScript::SetVessomNameForShare(const std::string& receiverName) {
    m_receiverName = receiverName;
    if (OnPhonePlatform()) Native().setVessName(receiverName);
}
void ShareControllerScript::ShareToAll(const std::string& message, const std::string& imagePath) {
    if (OnPhonePlatform()) Native().sendEmailAndFilePic("", message, imagePath);
}
void ShareControllerScript::ShareToFacebook(const std::string& message, const std::string& imagePath) {
    if (OnPhonePlatform()) Native().sendEmailAndFilePic("", message, imagePath);
}
void ShareControllerScript::ShareToTwitter(const std::string& message, const std::string& imagePath) {
    if (OnPhonePlatform()) Native().sendEmailAndFilePic("", message, imagePath);
}
void ShareControllerScript::ShareToEmail(const std::string& subject, const std::string& message, const std::string& imagePath) {
    if (OnPhonePlatform()) Native().sendEmailAndFilePic(subject, message, imagePath);
}

std::optional<std::string> ShareControllerScript::SaveImage(const std::string& path,
                                                            const std::optional<std::string>& imageBytes, int32_t) {
    if (!OnPhonePlatform()) return std::nullopt;
    std::optional<std::string> saved = Native().saveImageToAlbum(path, imageBytes);
    // Only a missing path counts as failure; an empty string would still be announced as a
    // success. NotifyReceiver is called before the path is returned to the caller.
    if (saved)
        NotifyReceiver(m_receiverName, "OnSaveImageSuccessed", "saved successfully");
    else
        NotifyReceiver(m_receiverName, "OnSaveImageFailed", "saved failed");
    return saved;
}

}  // namespace lumo
