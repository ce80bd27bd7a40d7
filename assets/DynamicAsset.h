// DynamicAsset: shows a picture named by a url on its own scene object. It loads
// the picture as a record of the resource manager (root StreamingAssets) and puts
// its sprite, or one named frame of a sprite sheet, on the object's UI image or
// sprite renderer, or its texture into a material property. A load whose url was
// replaced meanwhile is ignored. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "assets/LumoResManager.h"
#include "engine/bundles/Material.h"
#include "engine/core/Component.h"
#include "engine/ui/Graphic.h"
#include "services/ScriptEvent.h"

namespace lumo {

class DynamicAsset : public engine::Component {
public:
    using AssetPtr = LumoResManager::AssetPtr;

    bool autoLoad = false;
    bool textureReadonly = true;
    std::string _url;
    std::string _frameName;
    bool replaceMatTexture = false;
    engine::Handle<engine::Material> material;
    std::string nameId = "_MainTex";
    bool restoreOnDisable = false;
    engine::Handle<engine::Texture2D> prevTex;
    engine::Handle<engine::Image> m_Image;
    AssetPtr _asset;
    ScriptEvent<> onInited;
    bool cacheAsset = false;
    bool autoDisposeAsset = false;
    bool _started = false;

    // The url without the manager's searchPath prefix.
    std::string url();
    void SetUrl(const std::string& value);
    const std::string& frameName() const { return _frameName; }
    void SetFrameName(const std::string& value) { _frameName = value; }
    const AssetPtr& asset() const { return _asset; }

    void LoadSprite();
    void ShowSprite();
    void RemoveSprite(bool disposeAsset);

    // Preloads the pictures of all the components as one group, then each shows its own.
    static void Init(const std::vector<DynamicAsset*>& assets, std::function<void()> onInited,
                     std::function<void(float)> onProgress);
    static AssetPtr CreateAsset(const std::string& url, bool textureReadonly);
    // Shared by all: a 2 x 2 clear white texture and a sprite over it, pivot at the lower left.
    static engine::Sprite* transparentSprite();

protected:
    void OnCreated() override;
    void OnFirstFrame() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    void StripSearchPath();
    void Show(const AssetPtr& record);
    void SetShownSprite(engine::Sprite* sprite);
};

void DeclareDynamicAssetApi();

}  // namespace lumo
