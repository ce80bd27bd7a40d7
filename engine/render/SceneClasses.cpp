// Scripts' view of meshes, renderers, layers and picking.
#include <memory>
#include <stdexcept>

#include "engine/core/SceneObject.h"
#include "engine/lua/ClassDecl.h"
#include "engine/physics/Physics.h"
#include "engine/render/Layers.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderClasses.h"
#include "engine/render/RenderObjects.h"
#include "engine/render/Renderer.h"

namespace lumo::engine {
namespace {

struct LayerMaskApi {};
struct SortingLayerApi {};
struct PhysicsApi {};

Mesh* NewMesh() { return RenderObjects::Shared().Keep(std::make_unique<Mesh>()); }
std::vector<glm::vec3> MeshVertices(Mesh* m) { return m->vertices; }
void MeshSetVertices(Mesh* m, std::vector<glm::vec3> v) { m->vertices = std::move(v); }
std::vector<glm::vec2> MeshUV(Mesh* m) { return m->uv; }
void MeshSetUV(Mesh* m, std::vector<glm::vec2> v) { m->uv = std::move(v); }
std::vector<Color> MeshColors(Mesh* m) { return m->colors; }
void MeshSetColors(Mesh* m, std::vector<Color> v) { m->colors = std::move(v); }
std::vector<glm::vec3> MeshNormals(Mesh* m) { return m->normals; }
void MeshSetNormals(Mesh* m, std::vector<glm::vec3> v) { m->normals = std::move(v); }
// Scripts count triangle corners from 0, as the mesh stores them.
std::vector<int> MeshTriangles(Mesh* m) { return m->triangles; }
void MeshSetTriangles(Mesh* m, std::vector<int> t) {
    if (t.size() % 3) throw std::runtime_error("triangles need three indices each");
    m->triangles = std::move(t);
}
void MeshRecalcBounds(Mesh* m) { m->RecalculateBounds(); }
void MeshRecalcNormals(Mesh* m) { m->RecalculateNormals(); }
void MeshClear(Mesh* m) { m->Clear(); }
glm::vec3 MeshBoundsCenter(Mesh* m) { return m->bounds.center; }
glm::vec3 MeshBoundsSize(Mesh* m) { return m->bounds.size; }

int ObjLayer(SceneObject* o) { return o->layer; }
void ObjSetLayer(SceneObject* o, int l) {
    if (l < 0 || l > 31) throw std::runtime_error("a layer is 0..31");
    o->layer = l;
}

int LayerFromName(std::string n) { return Layers::NameToLayer(n); }
std::string LayerName(int l) { return Layers::LayerToName(l); }
bool LayerSetName(int l, std::string n) { return Layers::SetLayerName(l, std::move(n)); }
int LayerGetMask(lua_State* L) {
    std::vector<std::string> names;
    for (int i = 1; i <= lua_gettop(L); ++i) names.emplace_back(luaL_checkstring(L, i));
    lua_pushnumber(L, Layers::GetMask(names));
    return 1;
}
int SortingAdd(std::string n) { return SortingLayers::Add(std::move(n)); }
int SortingValue(std::string n) { return SortingLayers::IndexOf(n); }

std::optional<RaycastHit> PhysRaycast(Ray ray, std::optional<float> maxDistance, std::optional<int> mask) {
    return Physics::Raycast(ray, maxDistance.value_or(Physics::kInfinity), mask.value_or(Physics::kAllLayers));
}
std::vector<RaycastHit> PhysRaycastAll(Ray ray, std::optional<float> maxDistance, std::optional<int> mask) {
    return Physics::RaycastAll(ray, maxDistance.value_or(Physics::kInfinity), mask.value_or(Physics::kAllLayers));
}
Collider* HitCollider(RaycastHit* h) { return h->collider.Get(); }

}  // namespace

void DeclareSceneClasses() {
    Declare<Mesh>("Mesh", "Positions, texture coordinates, colours, normals and triangles (index triples from 0).", [](ClassDecl<Mesh>& d) {
        d.Base<EngineObject>()
            .Static<&NewMesh>("New", "An empty mesh a script owns (Object.Destroy frees it).")
            .Field<&Mesh::name>("name", "Its name.")
            .Property<&MeshVertices, &MeshSetVertices>("vertices", "Vertex positions (a copy; assign to change).")
            .Property<&MeshUV, &MeshSetUV>("uv", "Texture coordinates, one a vertex or none.")
            .Property<&MeshColors, &MeshSetColors>("colors", "Vertex colours, one a vertex or none (then the material's \"_Color\").")
            .Property<&MeshNormals, &MeshSetNormals>("normals", "Vertex normals, one a vertex or none.")
            .Property<&MeshTriangles, &MeshSetTriangles>("triangles", "Vertex indices from 0, three a triangle; front faces run clockwise on screen.")
            .Property<&MeshBoundsCenter>("boundsCenter", "Centre of the bounds.")
            .Property<&MeshBoundsSize>("boundsSize", "Size of the bounds.")
            .Method<&MeshRecalcBounds>("RecalculateBounds", "Recomputes the bounds from the vertices.")
            .Method<&MeshRecalcNormals>("RecalculateNormals", "Recomputes the normals from the triangles.")
            .Method<&MeshClear>("Clear", "Removes every vertex and triangle.");
    });
    Declare<MeshFilter>("MeshFilter", "Holds the mesh a MeshRenderer draws.", [](ClassDecl<MeshFilter>& d) {
        d.Base<Component>().Field<&MeshFilter::mesh>("mesh", "The mesh.");
    });
    Declare<Renderer>("Renderer", "What cameras draw for an object, sorted by layer, order, then distance.", [](ClassDecl<Renderer>& d) {
        d.Base<Component>()
            .Field<&Renderer::material>("material", "The material drawn with (nil: white, alpha blend).")
            .Field<&Renderer::sortingLayerName>("sortingLayerName", "Its sorting layer (\"Default\").")
            .Field<&Renderer::sortingOrder>("sortingOrder", "Order within the sorting layer (0).");
    });
    Declare<MeshRenderer>("MeshRenderer", "Draws the MeshFilter's mesh with depth and the material's \"_CullMode\".", [](ClassDecl<MeshRenderer>& d) { d.Base<Renderer>(); });
    Declare<SpriteRenderer>("SpriteRenderer", "Draws a sprite as a quad (pixelsPerUnit, pivot), never culled.", [](ClassDecl<SpriteRenderer>& d) {
        d.Base<Renderer>()
            .Field<&SpriteRenderer::sprite>("sprite", "The sprite.")
            .Field<&SpriteRenderer::color>("color", "Tint (the quad's vertex colour).")
            .Field<&SpriteRenderer::flipX>("flipX", "Mirrors it left to right.")
            .Field<&SpriteRenderer::flipY>("flipY", "Mirrors it top to bottom.");
    });
    Declare<Collider>("Collider", "A shape ray casts hit.", [](ClassDecl<Collider>& d) { d.Base<Component>(); });
    Declare<MeshCollider>("MeshCollider", "A collider of a mesh's front faces; takes the MeshFilter's mesh when added.", [](ClassDecl<MeshCollider>& d) {
        d.Base<Collider>().Field<&MeshCollider::sharedMesh>("sharedMesh", "The mesh it hits.");
    });
    Declare<RaycastHit>("RaycastHit", "Where a ray met a collider.", [](ClassDecl<RaycastHit>& d) {
        d.Property<&HitCollider>("collider", "The collider hit.")
            .Field<&RaycastHit::point>("point", "The world point.")
            .Field<&RaycastHit::normal>("normal", "The face's normal.")
            .Field<&RaycastHit::distance>("distance", "Distance along the ray.")
            .Field<&RaycastHit::textureCoord>("textureCoord", "Texture coordinate there (the mesh's uv).")
            .Field<&RaycastHit::triangleIndex>("triangleIndex", "The triangle hit, from 0.");
    });
    Declare<PhysicsApi>("Physics", "Ray casts against colliders.", [](ClassDecl<PhysicsApi>& d) {
        d.Static<&PhysRaycast>("Raycast", "(ray, maxDistance?, layerMask?) the nearest hit, or nil; all layers by default.")
            .Static<&PhysRaycastAll>("RaycastAll", "(ray, maxDistance?, layerMask?) every hit, nearest first.");
    });
    Declare<LayerMaskApi>("LayerMask", "The 32 named layers scene objects are on.", [](ClassDecl<LayerMaskApi>& d) {
        d.Static<&LayerFromName>("NameToLayer", "The layer of a name, or -1.")
            .Static<&LayerName>("LayerToName", "The name of a layer, or \"\".")
            .Static<&LayerSetName>("SetLayerName", "Names layer 0..31 (content defines its own, such as \"Select\").")
            .Raw("GetMask", &LayerGetMask, true, "The mask of the named layers.", {"string..."}, "integer");
    });
    Declare<SortingLayerApi>("SortingLayer", "The ordered sorting layers, \"Default\" first.", [](ClassDecl<SortingLayerApi>& d) {
        d.Static<&SortingAdd>("Add", "Adds a sorting layer after the others; its place.")
            .Static<&SortingValue>("GetLayerValueFromName", "The place of a sorting layer (unknown: \"Default\").");
    });
    // SceneObject.layer joins SceneObject's properties.
    auto* so = const_cast<ClassInfo*>(g_classOf<SceneObject>);
    bool has = false;
    for (auto& f : so->fields) has = has || f.name == "layer";
    if (!has) {
        FieldInfo f;
        f.name = "layer";
        f.doc = "Its layer, 0..31 (cameras' culling masks and ray casts filter by it).";
        f.get = &binder::PropertyGet<SceneObject, &ObjLayer>;
        f.set = &binder::PropertySet<SceneObject, &ObjSetLayer>;
        f.load = &binder::FieldLoad<SceneObject, &SceneObject::layer>;
        f.kind = MemberKind::Property;
        f.signature = &binder::ValueSignature<int>;
        so->fields.push_back(std::move(f));
    }
}

}  // namespace lumo::engine
