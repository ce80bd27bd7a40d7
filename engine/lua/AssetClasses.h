// The bundle and asset types as scripts and templates see them, object
// templates instantiated from scripts, and template references to bundle assets.
#pragma once

#include "engine/templates/TemplateLoader.h"

namespace lumo::engine {

class AssetBundle;
class ObjectTemplate;
class SceneObject;
class Transform;

// Declares AssetBundle, Asset, TextAsset, Texture2D, Sprite, AudioClip, Material,
// ObjectTemplate and SceneObject.Instantiate (once).
void DeclareAssetClasses();

// Resolves {"asset": "bundle:name"} among the loaded bundles, or {"asset": "name"}
// in `home` first and then in every loaded bundle in load order.
AssetResolver BundleAssets(AssetBundle* home);

// Builds the template under `parent` (a root when null) in the current world,
// resolving its asset references from its own bundle first. Null (logged) when
// the template is bad or no world runs.
SceneObject* InstantiateTemplate(const ObjectTemplate& tpl, Transform* parent);

}  // namespace lumo::engine
