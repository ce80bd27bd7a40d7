// Object templates: built into a world with the engine's classes, then torn
// down. A refused template must leave nothing in the world.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/lua/EngineClasses.h"
#include "engine/templates/TemplateLoader.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumo::engine;
    lumo::fuzz::QuietLog();
    static const bool declared = [] {
        DeclareEngineClasses();
        return true;
    }();
    (void)declared;
    World world;
    std::string error;
    SceneObject* root = TemplateLoader::Instantiate(world, std::string_view(reinterpret_cast<const char*>(data), size),
                                                    nullptr, nullptr, &error);
    if (root) {
        root->GetTransform()->WorldMatrix();
        world.Destroy(root);
    }
    world.Step();
    if (world.ObjectCount() != 0) lumo::fuzz::Violation("the template left objects behind");
    return 0;
}
