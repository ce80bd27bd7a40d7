// StandInObject: an object of the stand-in native SDK (a manager instance, the
// host activity). The stand-in answers calls on its own objects only.
#pragma once

#include "engine/native/NativeObject.h"

namespace lumo::platform {

class StandInObject : public engine::NativeObject {
public:
    using engine::NativeObject::NativeObject;
};

}  // namespace lumo::platform
