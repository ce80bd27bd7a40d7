// Resources: the built-in resources, a folder "resources/" in the package that
// `lumo pack` fills from the content's resources/ folder. A resource is named by
// its path without extension ("ui/logo" for resources/ui/logo.png); each path and
// kind gives one object until it is unloaded. A path's sprites are the frames of
// its XML sheet (path.xml over path.png), or one sprite over the whole picture.
// Objects are owned by the AssetStore; this cache does not keep them from being
// unloaded as unused. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/bundles/AudioClip.h"
#include "engine/bundles/Sprite.h"
#include "engine/bundles/TextAsset.h"
#include "engine/bundles/Texture2D.h"

namespace lumo::engine {

class Resources {
public:
    // Null when nothing of that kind is at the path, or its file does not decode
    // (a warning says why). Paths that are absolute or hold ".." find nothing.
    static Texture2D* LoadTexture(const std::string& path);
    static Sprite* LoadSprite(const std::string& path);
    static AudioClip* LoadAudioClip(const std::string& path);
    // Any file that is not a picture or a sound, as text (its bytes unchanged).
    static TextAsset* LoadText(const std::string& path);
    static std::vector<Sprite*> LoadAllSprites(const std::string& path);

    // Destroys the object (sprites over a destroyed texture show nothing); the next
    // load of its path reads the file again.
    static void UnloadAsset(Asset* asset);
    // Forgets every object of every path (a fresh world, tests).
    static void UnloadAll();

    // Destroys every asset that nothing holds: loaded here, kept after its bundle went,
    // or made at run time (textures, render textures, materials, meshes), when no
    // component, script value, other asset or shell service holds a handle to it.
    // A loaded bundle's assets stay with their bundle. Returns how many went.
    static size_t UnloadUnusedAssets();
};

}  // namespace lumo::engine
