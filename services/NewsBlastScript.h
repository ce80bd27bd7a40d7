// NewsBlastScript: the native news blast. Off a phone it calls nothing.
#pragma once

#include <string>

#include "engine/core/EngineObject.h"

namespace lumo {

class NewsBlastScript : public engine::EngineObject {
public:
    void SetVessomNameForNB(const std::string& receiverName);
    // The native doNewsBlast; the flag is ignored.
    void StartNews(bool isDebugMode);
    // Does nothing.
    void CancelShowNewsBlast() {}
};

}  // namespace lumo
