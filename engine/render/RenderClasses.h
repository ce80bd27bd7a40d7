// The rendering types as scripts and templates see them: Texture, Texture2D,
// RenderTexture, Shader, Material, Graphics, GL, Camera, Rect, Ray, TextureFormat
// and Object.Destroy for what scripts made. docs/render.md lists them.
#pragma once

namespace lumo::engine {

// Declares them in the global class registry (once); needs the asset classes' Asset.
void DeclareRenderClasses();
// Mesh, MeshFilter, renderers, colliders, Physics, RaycastHit, LayerMask,
// SortingLayer and SceneObject.layer (DeclareRenderClasses runs it).
void DeclareSceneClasses();

}  // namespace lumo::engine
