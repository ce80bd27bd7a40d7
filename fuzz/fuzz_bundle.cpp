// The bundle file: its index, then every asset it names decoded (pictures,
// sounds, materials, templates, sprites, the manifest).
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/BundleManifest.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumo::engine;
    lumo::fuzz::QuietLog();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string reason;
    BundleManifest::Decode("AssetBundleManifest", bytes, reason);
    AssetBundle* bundle = AssetBundle::LoadFromMemory(std::move(bytes), &reason);
    if (!bundle) return 0;
    for (const std::string& name : bundle->AssetNames()) bundle->LoadAsset(name, &reason);
    bundle->Unload(true);
    return 0;
}
