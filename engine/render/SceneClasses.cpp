// Scripts' view of meshes, renderers, layers and picking.
#include <memory>
#include <stdexcept>

#include "engine/core/SceneObject.h"
#include "engine/lua/ClassDecl.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Physics3D.h"
#include "engine/render/Layers.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderClasses.h"
#include "engine/render/RenderObjects.h"
#include "engine/render/Renderer.h"

namespace lumo::engine {
namespace {

// Empty types that hold no data. Declare is given a C++ type for each script class, so the tables
// that have only static functions need a distinct type each.
struct LayerMaskApi {};
struct SortingLayerApi {};
struct PhysicsApi {};

// The shared RenderObjects keeps the mesh; the pointer returned does not own it, so a caller must
// not delete it.
Mesh* NewMesh() { return RenderObjects::Shared().Keep(std::make_unique<Mesh>()); }
// The mesh getters return copies, so changing one element of the result leaves the mesh as it was.
// A script that edits many vertices should read the array once, change it and assign it once,
// because each read copies the whole array.
std::vector<glm::vec3> MeshVertices(Mesh* m) { return m->vertices; }
// The setters replace the whole array and do not touch the others, the bounds or the normals.
// Lengths are not compared here, so arrays can be assigned in any order; DrawMesh uses uv, colours
// and normals only when their count equals the vertex count. With 4 vertices and 3 uvs, for
// example, the uvs are left out of the draw.
void MeshSetVertices(Mesh* m, std::vector<glm::vec3> v) { m->vertices = std::move(v); }
std::vector<glm::vec2> MeshUV(Mesh* m) { return m->uv; }
void MeshSetUV(Mesh* m, std::vector<glm::vec2> v) { m->uv = std::move(v); }
std::vector<Color> MeshColors(Mesh* m) { return m->colors; }
void MeshSetColors(Mesh* m, std::vector<Color> v) { m->colors = std::move(v); }
std::vector<glm::vec3> MeshNormals(Mesh* m) { return m->normals; }
void MeshSetNormals(Mesh* m, std::vector<glm::vec3> v) { m->normals = std::move(v); }
// Scripts count triangle corners from 0, as the mesh stores them.
std::vector<int> MeshTriangles(Mesh* m) { return m->triangles; }
// Checks the count before the move, so a rejected list leaves the old triangles in place: 6
// indices pass, 7 leave a remainder of 1 and throw. Index values are not compared with the vertex
// count here, since the vertices may be assigned afterwards; DrawMesh asks ValidTriangle for each
// triple instead.
void MeshSetTriangles(Mesh* m, std::vector<int> t) {
    if (t.size() % 3) throw std::runtime_error("triangles need three indices each");
    m->triangles = std::move(t);
}
void MeshRecalcBounds(Mesh* m) { m->RecalculateBounds(); }
void MeshRecalcNormals(Mesh* m) { m->RecalculateNormals(); }
void MeshClear(Mesh* m) { m->Clear(); }
// Assigning vertices does not refresh the bounds, so a script that changed them calls
// RecalculateBounds before it reads the centre or the size.
glm::vec3 MeshBoundsCenter(Mesh* m) { return m->bounds.center; }
glm::vec3 MeshBoundsSize(Mesh* m) { return m->bounds.size; }

int ObjLayer(SceneObject* o) { return o->layer; }
// A layer is used as a bit position in a 32-bit culling mask, hence the limit: layer 5 is the bit
// 1 << 5, which is 32. The check comes before the write, so a rejected value leaves the object on
// its old layer.
void ObjSetLayer(SceneObject* o, int l) {
    if (l < 0 || l > 31) throw std::runtime_error("a layer is 0..31");
    o->layer = l;
}

int LayerFromName(std::string n) { return Layers::NameToLayer(n); }
std::string LayerName(int l) { return Layers::LayerToName(l); }
bool LayerSetName(int l, std::string n) { return Layers::SetLayerName(l, std::move(n)); }
// Works on the Lua stack directly because it takes any number of names, which a fixed C++
// parameter list cannot express. Without arguments the list of names is empty. luaL_checkstring
// raises a Lua error for anything but a string or a number, and the 1 returned tells Lua that one
// result is on the stack.
int LayerGetMask(lua_State* L) {
    std::vector<std::string> names;
    for (int i = 1; i <= lua_gettop(L); ++i) names.emplace_back(luaL_checkstring(L, i));
    lua_pushnumber(L, Layers::GetMask(names));
    return 1;
}
int SortingAdd(std::string n) { return SortingLayers::Add(std::move(n)); }
int SortingValue(std::string n) { return SortingLayers::IndexOf(n); }

// An argument the script leaves out arrives as an empty optional and gets the default: unlimited
// distance and all layers. A mask of 0 is a given value, not a missing one, so it is passed on as
// it is.
std::optional<RaycastHit> PhysRaycast(Ray ray, std::optional<float> maxDistance, std::optional<int> mask) {
    return Physics::Raycast(ray, maxDistance.value_or(Physics::kInfinity), mask.value_or(Physics::kAllLayers));
}
std::vector<RaycastHit> PhysRaycastAll(Ray ray, std::optional<float> maxDistance, std::optional<int> mask) {
    return Physics::RaycastAll(ray, maxDistance.value_or(Physics::kInfinity), mask.value_or(Physics::kAllLayers));
}
// The hit stores a handle, which is resolved each time the property is read and not once when the
// ray was cast.
Collider* HitCollider(RaycastHit* h) { return h->collider.Get(); }
std::vector<Collider*> PhysSphere(glm::vec3 c, float r, std::optional<int> mask) {
    return Physics::OverlapSphere(c, r, mask.value_or(Physics::kAllLayers));
}
// The box is given by half its size, so a half of (1, 1, 1) spans two units on each axis. Scripts
// give angles in degrees while glm builds the quaternion from radians; left out, the angles are
// zero, which gives the identity rotation and an axis-aligned box.
std::vector<Collider*> PhysBox(glm::vec3 c, glm::vec3 half, std::optional<glm::vec3> euler, std::optional<int> mask) {
    return Physics::OverlapBox(c, half, glm::quat(glm::radians(euler.value_or(glm::vec3(0.0f)))), mask.value_or(Physics::kAllLayers));
}
// Without a 3D physics world there is no stored gravity to read, so the default is reported.
glm::vec3 PhysGravity() { return PhysicsWorld3D::Instance() ? PhysicsWorld3D::Instance()->gravity : glm::vec3(0, -9.81f, 0); }
// Gravity lives in the world itself. Without one the assignment does nothing and is not
// remembered, so a script has to set it once the world exists.
void PhysSetGravity(glm::vec3 g) {
    if (auto* w = PhysicsWorld3D::Instance()) w->gravity = g;
}
Rigidbody* ColBody(Collider* c) { return AttachedRigidbody(c); }
glm::vec3 RbPos(Rigidbody* b) { return b->Position(); }
void RbSetPos(Rigidbody* b, glm::vec3 p) { b->SetPosition(p); }
// Without a mode the force counts as ForceMode::Force, the same default the script documentation
// below promises.
void RbForce(Rigidbody* b, glm::vec3 f, std::optional<ForceMode> m) { b->AddForce(f, m.value_or(ForceMode::Force)); }

}  // namespace

// Registers the script classes, then extends SceneObject. SceneObject must have been declared
// before this runs, because its ClassInfo is looked up and used at the end without a null test.
// Bases declared here, Renderer and Collider, come ahead of the classes that name them with Base;
// keep new classes in that order.
void DeclareSceneClasses() {
    // The arrays go through the copying getters and setters above, so the triangle count check
    // applies to every assignment from a script. The two bounds properties have a getter only and
    // change through RecalculateBounds.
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
    // The sorting layer is kept by name and looked up again whenever a camera renders, so a script
    // can change the name at any time without telling the scene renderer.
    Declare<Renderer>("Renderer", "What cameras draw for an object, sorted by layer, order, then distance.", [](ClassDecl<Renderer>& d) {
        d.Base<Component>()
            .Field<&Renderer::material>("material", "The material drawn with (nil: white, alpha blend).")
            .Field<&Renderer::sortingLayerName>("sortingLayerName", "Its sorting layer (\"Default\").")
            .Field<&Renderer::sortingOrder>("sortingOrder", "Order within the sorting layer (0).");
    });
    // Adds no members to Renderer. The separate type still matters, because RenderCamera picks the
    // way to draw by testing for it with dynamic_cast.
    Declare<MeshRenderer>("MeshRenderer", "Draws the MeshFilter's mesh with depth and the material's \"_CullMode\".", [](ClassDecl<MeshRenderer>& d) { d.Base<Renderer>(); });
    Declare<SpriteRenderer>("SpriteRenderer", "Draws a sprite as a quad (pixelsPerUnit, pivot), never culled.", [](ClassDecl<SpriteRenderer>& d) {
        d.Base<Renderer>()
            .Field<&SpriteRenderer::sprite>("sprite", "The sprite.")
            .Field<&SpriteRenderer::color>("color", "Tint (the quad's vertex colour).")
            .Field<&SpriteRenderer::flipX>("flipX", "Mirrors it left to right.")
            .Field<&SpriteRenderer::flipY>("flipY", "Mirrors it top to bottom.");
    });
    Declare<Collider>("Collider", "A 3D shape that ray casts and overlap queries find and that bodies touch.", [](ClassDecl<Collider>& d) {
        d.Base<Component>()
            .Field<&Collider::isTrigger>("isTrigger", "Contacts with it report OnTriggerEnter/Stay/Exit instead of OnCollision...")
            .Property<&ColBody>("attachedRigidbody", "The Rigidbody at or above its object, or nil.");
    });
    Declare<BoxCollider>("BoxCollider", "A box collider in its object's space (turned and scaled with it).", [](ClassDecl<BoxCollider>& d) {
        d.Base<Collider>()
            .Field<&BoxCollider::center>("center", "Centre in the object's space ((0, 0, 0)).")
            .Field<&BoxCollider::size>("size", "Full size in the object's space ((1, 1, 1)).");
    });
    Declare<SphereCollider>("SphereCollider", "A sphere collider; its radius grows with the object's largest scale.", [](ClassDecl<SphereCollider>& d) {
        d.Base<Collider>()
            .Field<&SphereCollider::center>("center", "Centre in the object's space ((0, 0, 0)).")
            .Field<&SphereCollider::radius>("radius", "Radius (0.5).");
    });
    Declare<Rigidbody>("Rigidbody", "A 3D body moved at the fixed step by its velocity, gravity and forces; contacts are reported, not resolved.", [](ClassDecl<Rigidbody>& d) {
        // The mode numbers are written out by hand and are not consecutive. RbForce receives them
        // as ForceMode, so a change to that enum has to be repeated here.
        d.Base<Component>()
            .Enum("ForceMode", {{"Force", 0}, {"Impulse", 1}, {"VelocityChange", 2}, {"Acceleration", 5}}, "How AddForce applies: over the step (with or without mass) or at once.")
            .Field<&Rigidbody::mass>("mass", "Mass (1).")
            .Field<&Rigidbody::drag>("drag", "Linear damping (0).")
            .Field<&Rigidbody::useGravity>("useGravity", "Whether gravity pulls it (true).")
            .Field<&Rigidbody::isKinematic>("isKinematic", "Moves only by MovePosition and position.")
            .Field<&Rigidbody::velocity>("velocity", "Units per second.")
            .Property<&RbPos, &RbSetPos>("position", "World position (setting it moves at once).")
            .Method<&Rigidbody::MovePosition>("MovePosition", "Moves it there at the next fixed step; its velocity becomes that step's motion.")
            .Method<&RbForce>("AddForce", "(force[, ForceMode]) Force by default, applied at the next fixed step.");
    });
    Declare<MeshCollider>("MeshCollider", "A collider of a mesh's front faces; takes the MeshFilter's mesh when added.", [](ClassDecl<MeshCollider>& d) {
        d.Base<Collider>().Field<&MeshCollider::sharedMesh>("sharedMesh", "The mesh it hits.");
    });
    // A plain value with no Base: the casts return hits by value, so a stored hit keeps the point
    // and distance of the moment it was made.
    Declare<RaycastHit>("RaycastHit", "Where a ray met a collider.", [](ClassDecl<RaycastHit>& d) {
        d.Property<&HitCollider>("collider", "The collider hit.")
            .Field<&RaycastHit::point>("point", "The world point.")
            .Field<&RaycastHit::normal>("normal", "The face's normal.")
            .Field<&RaycastHit::distance>("distance", "Distance along the ray.")
            .Field<&RaycastHit::textureCoord>("textureCoord", "Texture coordinate there (the mesh's uv).")
            .Field<&RaycastHit::triangleIndex>("triangleIndex", "The triangle hit, from 0.");
    });
    // Gravity is a static property and not a plain field, so that reads and writes reach whichever
    // physics world exists at that moment.
    Declare<PhysicsApi>("Physics", "Ray casts and overlap queries against 3D colliders, and the bodies' gravity.", [](ClassDecl<PhysicsApi>& d) {
        d.StaticProperty<&PhysGravity, &PhysSetGravity>("gravity", "Gravity of the rigid bodies ((0, -9.81, 0)).")
            .Static<&PhysSphere>("OverlapSphere", "(centre, radius, layerMask?) every collider touching the sphere, in the order they were enabled.")
            .Static<&PhysBox>("OverlapBox", "(centre, halfExtents, eulerDegrees?, layerMask?) every collider touching the turned box.")
            .Static<&PhysRaycast>("Raycast", "(ray, maxDistance?, layerMask?) the nearest hit, or nil; all layers by default.")
            .Static<&PhysRaycastAll>("RaycastAll", "(ray, maxDistance?, layerMask?) every hit, nearest first.");
    });
    // GetMask is registered with Raw, so its argument and result types are spelled out by hand; a
    // function that takes only a lua_State shows none in its signature. Change them together with
    // LayerGetMask.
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
    // Looks for an existing entry first, so calling DeclareSceneClasses again does not add a
    // second "layer" to SceneObject.
    bool has = false;
    for (auto& f : so->fields) has = has || f.name == "layer";
    if (!has) {
        // Filled in by hand because SceneObject already has its declaration and only one member is
        // added to it. Reading and writing from scripts go through ObjLayer and ObjSetLayer, which
        // is what applies the 0..31 check.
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
