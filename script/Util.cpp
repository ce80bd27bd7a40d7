#include "script/Util.h"

#include "engine/core/World.h"

namespace lumo {

std::string Util::DataPath() {
    engine::World* world = engine::World::Current();
    if (!world) return "/";
    const engine::Directories& dirs = world->Dirs();
    return (world->GetDevice().IsPhone() ? dirs.writableDir : dirs.packageDir) + "/";
}

}  // namespace lumo
