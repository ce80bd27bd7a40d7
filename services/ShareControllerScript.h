// ShareControllerScript: sharing and saving pictures through the native internal
// SDK. Off a phone it calls nothing (SaveImage answers null).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/EngineObject.h"

namespace lumo {

class ShareControllerScript : public engine::EngineObject {
public:
    // Remembers the name on every platform; on a phone registers it too.
    void SetVessomNameForShare(const std::string& receiverName);
    const std::string& receiverName() const { return m_receiverName; }
    // Native sendEmailAndFilePic with an empty subject.
    void ShareToAll(const std::string& message, const std::string& imagePath);
    void ShareToFacebook(const std::string& message, const std::string& imagePath);
    void ShareToTwitter(const std::string& message, const std::string& imagePath);
    void ShareToEmail(const std::string& subject, const std::string& message, const std::string& imagePath);
    // Phone: saves into the album folder `path` and tells the remembered receiver
    // "OnSaveImageSuccessed" or, for a null path, "OnSaveImageFailed"; returns the
    // saved file's path or null. `length` is not used.
    std::optional<std::string> SaveImage(const std::string& path, const std::optional<std::string>& imageBytes, int32_t length);

private:
    std::string m_receiverName;
};

}  // namespace lumo
