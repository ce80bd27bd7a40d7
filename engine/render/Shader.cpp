/*
 * Keeps one process-wide registry, behind a single mutex, of shaders by name and of property names
 * by number. Both lookups create the entry on a miss, so asking for a new name succeeds. The prop
 * functions at the end each fetch one number through that registry and keep it.
 */
#include "engine/render/Shader.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace lumo::engine {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<Shader>, std::less<>> shaders;
    std::map<std::string, int, std::less<>> ids;
    // The name of id n sits at index n - 1, so entries are only appended; removing one would shift
    // the later ids.
    std::vector<std::string> names;
};

Registry& Reg() {
    static Registry* r = new Registry();  // outlives every static user
    return *r;
}

}  // namespace

Shader* Shader::Find(std::string_view name) {
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    auto it = r.shaders.find(name);
    if (it != r.shaders.end()) return it->second.get();
    auto shader = std::make_unique<Shader>(std::string(name));
    Shader* raw = shader.get();
    r.shaders.emplace(std::string(name), std::move(shader));
    return raw;
}

int Shader::PropertyToID(std::string_view name) {
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    auto it = r.ids.find(name);
    if (it != r.ids.end()) return it->second;
    // Numbers start at 1: with two names stored the next gets 3, and 0 never names a property.
    const int id = static_cast<int>(r.names.size()) + 1;
    r.names.emplace_back(name);
    r.ids.emplace(std::string(name), id);
    return id;
}

const std::string& Shader::PropertyName(int id) {
    static const std::string empty;
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    if (id < 1 || id > static_cast<int>(r.names.size())) return empty;
    return r.names[static_cast<size_t>(id - 1)];
}

namespace prop {
// The static local registers the name on the first call; later calls return the stored number
// without taking the registry lock.
#define LUMO_PROP(fn, text) \
    int fn() {              \
        static const int id = Shader::PropertyToID(text); \
        return id;          \
    }
LUMO_PROP(MainTex, "_MainTex")
LUMO_PROP(BaseMap, "_BaseMap")
LUMO_PROP(SourceTex, "_SourceTex")
LUMO_PROP(RenderTex, "_RenderTex")
LUMO_PROP(MaskTex, "_MaskTex")
LUMO_PROP(BumpMap, "_BumpMap")
LUMO_PROP(Color, "_Color")
LUMO_PROP(FactorA, "_FactorA")
LUMO_PROP(Alpha, "_Alpha")
LUMO_PROP(Cutoff, "_Cutoff")
LUMO_PROP(BlendSrc, "_BlendSrc")
LUMO_PROP(BlendDst, "_BlendDst")
LUMO_PROP(CullMode, "_CullMode")
#undef LUMO_PROP
}  // namespace prop

}  // namespace lumo::engine
