// RateToolScript: rating through the native internal SDK. Off a phone it calls
// nothing (HasRated answers false).
#pragma once

#include <string>

#include "engine/core/EngineObject.h"

namespace lumo {

class RateToolScript : public engine::EngineObject {
public:
    void SetVessomNameForRT(const std::string& receiverName);
    // The native rateUs; both arguments are ignored.
    void RateForID(const std::string& id, const std::string& alterMessage);
    bool HasRated();
    void OpenUrl(const std::string& url);
};

}  // namespace lumo
