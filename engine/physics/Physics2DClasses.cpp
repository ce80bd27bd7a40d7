// Rigidbody2D, the 2D colliders and joints, and Physics2D for scripts and templates.
#include <limits>
#include <optional>

#include "engine/lua/ClassDecl.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Joint2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"

namespace lumo::engine {
namespace {

// An empty type that only gives the script table Physics2D something to be declared on. The real
// Physics2D class holds nothing but static functions, so no object of either type is made here.
struct Physics2DApi {};

// Turns the optional trailing script arguments into a filter. Each one left out keeps the default
// of QueryFilter2D, on its own: mask 4, no minDepth and maxDepth 10 gives layers 4 and world z
// from minus infinity to 10. With all three absent, the mask is -1 and no depth is excluded.
QueryFilter2D Filter(std::optional<int> mask, std::optional<float> minDepth, std::optional<float> maxDepth) {
    QueryFilter2D f;
    if (mask) f.layerMask = *mask;
    if (minDepth) f.minDepth = *minDepth;
    if (maxDepth) f.maxDepth = *maxDepth;
    return f;
}
// These query wrappers exist because the C++ queries take a QueryFilter2D, while scripts pass up
// to three loose values after the shape. The parameter order mask, lo, hi is what a script sees,
// so it must stay in step with the signatures in the help texts below.
Collider2D* Point(glm::vec2 p, std::optional<int> m, std::optional<float> lo, std::optional<float> hi) {
    return Physics2D::OverlapPoint(p, Filter(m, lo, hi));
}
std::vector<Collider2D*> PointAll(glm::vec2 p, std::optional<int> m, std::optional<float> lo, std::optional<float> hi) {
    return Physics2D::OverlapPointAll(p, Filter(m, lo, hi));
}
Collider2D* Circle(glm::vec2 p, float r, std::optional<int> m, std::optional<float> lo, std::optional<float> hi) {
    return Physics2D::OverlapCircle(p, r, Filter(m, lo, hi));
}
std::vector<Collider2D*> CircleAll(glm::vec2 p, float r, std::optional<int> m, std::optional<float> lo, std::optional<float> hi) {
    return Physics2D::OverlapCircleAll(p, r, Filter(m, lo, hi));
}
// `s` is the full width and height and `a` is in degrees. Both go on unconverted, as the world's
// box query takes the same units.
Collider2D* Box(glm::vec2 p, glm::vec2 s, float a, std::optional<int> m, std::optional<float> lo, std::optional<float> hi) {
    return Physics2D::OverlapBox(p, s, a, Filter(m, lo, hi));
}
std::vector<Collider2D*> BoxAll(glm::vec2 p, glm::vec2 s, float a, std::optional<int> m, std::optional<float> lo,
                                std::optional<float> hi) {
    return Physics2D::OverlapBoxAll(p, s, a, Filter(m, lo, hi));
}

// Free functions with the component as first parameter, so that a getter and a setter can be bound
// as one property. They hold no state, and what happens before the Box2D body exists is left to
// Rigidbody2D.
glm::vec2 RbVelocity(Rigidbody2D* b) { return b->Velocity(); }
void RbSetVelocity(Rigidbody2D* b, glm::vec2 v) { b->SetVelocity(v); }
float RbAngular(Rigidbody2D* b) { return b->AngularVelocity(); }
void RbSetAngular(Rigidbody2D* b, float v) { b->SetAngularVelocity(v); }
glm::vec2 RbPosition(Rigidbody2D* b) { return b->Position(); }
// The mode is optional here because a default argument is not part of a function's type: bound
// directly, AddForce would lose its default. Without a mode the call means Force, the same default
// as in Rigidbody2D.h.
void RbAddForce(Rigidbody2D* b, glm::vec2 f, std::optional<ForceMode2D> mode) { b->AddForce(f, mode.value_or(ForceMode2D::Force)); }
// The result may be null, which scripts see as nil: a collider need not belong to a body.
Rigidbody2D* ColAttached(Collider2D* c) { return c->AttachedRigidbody(); }

}  // namespace

// Collider2D and Joint2D are declared ahead of the types that name them as Base; keep that order
// when adding a type. The names and help texts are what scripts and templates see, so renaming a
// string here changes the scripting interface even if the C++ member keeps its name.
void DeclarePhysics2DClasses() {
    Declare<Rigidbody2D>("Rigidbody2D", "A body of the 2D physics world: it moves its object and the 2D colliders on and below it.", [](ClassDecl<Rigidbody2D>& d) {
        // The enum numbers are written out by hand and must equal RigidbodyType2D and ForceMode2D
        // in Rigidbody2D.h: Kinematic is 1 in both places, Impulse is 1 in both. Likewise the
        // defaults in brackets, such as 0.05 for angularDrag, repeat the field initialisers and
        // have to be changed together with them. `position` is bound with a getter alone, so
        // scripts can read it but move the body by MovePosition.
        d.Base<Component>()
            .Enum("BodyType", {{"Dynamic", 0}, {"Kinematic", 1}, {"Static", 2}}, "How the body moves.")
            .Enum("ForceMode2D", {{"Force", 0}, {"Impulse", 1}}, "How AddForce applies.")
            .Field<&Rigidbody2D::bodyType>("bodyType", "A BodyType value: Dynamic falls and collides, Kinematic moves only as told, Static never.")
            .Field<&Rigidbody2D::mass>("mass", "Mass (1).")
            .Field<&Rigidbody2D::gravityScale>("gravityScale", "Multiple of the world's gravity it feels (1).")
            .Field<&Rigidbody2D::drag>("drag", "Linear damping (0).")
            .Field<&Rigidbody2D::angularDrag>("angularDrag", "Angular damping (0.05).")
            .Field<&Rigidbody2D::freezeRotation>("freezeRotation", "Whether it never turns.")
            .Property<&RbVelocity, &RbSetVelocity>("velocity", "Linear velocity, units per second.")
            .Property<&RbAngular, &RbSetAngular>("angularVelocity", "Degrees per second about z.")
            .Property<&RbPosition>("position", "Where the body is (x, y).")
            .Method<&Rigidbody2D::MovePosition>("MovePosition", "Moves the body there during the next physics step.")
            .Method<&RbAddForce>("AddForce", "Adds a force (applied over the next step) or, with ForceMode2D.Impulse, an impulse.");
    });
    Declare<Collider2D>("Collider2D", "Base of the 2D colliders: a shape in its object's space that touches others.", [](ClassDecl<Collider2D>& d) {
        // What is bound here serves the box, circle and polygon colliders too, as each of them
        // names Collider2D as its base. `attachedRigidbody` has no setter: which body a collider
        // moves with is asked of the collider, not assigned.
        d.Base<Component>()
            .Field<&Collider2D::isTrigger>("isTrigger", "Reports overlaps (OnTrigger...2D) without pushing.")
            .Field<&Collider2D::offset>("offset", "Shift of the shape in the object's space.")
            .Field<&Collider2D::friction>("friction", "Surface friction (0.4).")
            .Field<&Collider2D::bounciness>("bounciness", "Restitution, 0 to 1 (0).")
            .Property<&ColAttached>("attachedRigidbody", "The Rigidbody2D it moves with, or nil.")
            .Method<&Collider2D::OverlapPoint>("OverlapPoint", "Whether the world point lies inside it.");
    });
    Declare<BoxCollider2D>("BoxCollider2D", "A 2D rectangle collider.", [](ClassDecl<BoxCollider2D>& d) {
        d.Base<Collider2D>().Field<&BoxCollider2D::size>("size", "Width and height in the object's space (1, 1).");
    });
    Declare<CircleCollider2D>("CircleCollider2D", "A 2D circle collider.", [](ClassDecl<CircleCollider2D>& d) {
        d.Base<Collider2D>().Field<&CircleCollider2D::radius>("radius", "Radius in the object's space (0.5).");
    });
    Declare<PolygonCollider2D>("PolygonCollider2D", "A 2D polygon collider (convex or not).", [](ClassDecl<PolygonCollider2D>& d) {
        d.Base<Collider2D>().Field<&PolygonCollider2D::points>("points", "Corners in the object's space, in order around the polygon.");
    });
    Declare<Joint2D>("Joint2D", "Base of the 2D joints between the object's Rigidbody2D and another body (or the world).", [](ClassDecl<Joint2D>& d) {
        // The meaning of `connectedAnchor` depends on `connectedBody`: with a body it is a point
        // on that body, with nil a point in the world. Clearing the body therefore also changes
        // how the same anchor numbers are read. `reactionForce` is a result and has no setter.
        d.Base<Component>()
            .Field<&Joint2D::connectedBody>("connectedBody", "The other body; nil holds on to a world point.")
            .Field<&Joint2D::anchor>("anchor", "The joint's point in the object's space.")
            .Field<&Joint2D::connectedAnchor>("connectedAnchor", "The point on the other body (a world point without one).")
            .Field<&Joint2D::enableCollision>("enableCollision", "Whether the two bodies still collide.")
            .Field<&Joint2D::breakForce>("breakForce", "Force past which it breaks (OnJointBreak2D); infinite by default.")
            .Property<&Joint2D::ReactionForce>("reactionForce", "The force it applied at the last step.");
    });
    // Adds nothing to its base: anchors, break force and the rest come from Joint2D. FixedJoint2D
    // below is declared the same way.
    Declare<HingeJoint2D>("HingeJoint2D", "A 2D joint that turns freely about its anchor.", [](ClassDecl<HingeJoint2D>& d) { d.Base<Joint2D>(); });
    Declare<DistanceJoint2D>("DistanceJoint2D", "A 2D joint that keeps its anchors at a distance.", [](ClassDecl<DistanceJoint2D>& d) {
        d.Base<Joint2D>()
            .Field<&DistanceJoint2D::distance>("distance", "The distance kept.")
            .Field<&DistanceJoint2D::autoConfigureDistance>("autoConfigureDistance", "Take the distance from where the anchors are when it starts.");
    });
    Declare<FixedJoint2D>("FixedJoint2D", "A 2D joint that holds two bodies together as they are.", [](ClassDecl<FixedJoint2D>& d) { d.Base<Joint2D>(); });
    // Gravity and SyncTransforms bind the C++ functions directly, as they need no filter. The
    // queries go through the wrappers above instead.
    Declare<Physics2DApi>("Physics2D", "The 2D physics world: gravity and overlap queries (answers by world z, then creation).", [](ClassDecl<Physics2DApi>& d) {
        d.StaticProperty<&Physics2D::Gravity, &Physics2D::SetGravity>("gravity", "Gravity, units per second squared ((0, -9.81)).")
            .Static<&Point>("OverlapPoint", "(point[, layerMask, minDepth, maxDepth]): the first 2D collider there, or nil.")
            .Static<&PointAll>("OverlapPointAll", "(point[, layerMask, minDepth, maxDepth]): every 2D collider there.")
            .Static<&Circle>("OverlapCircle", "(centre, radius[, layerMask, minDepth, maxDepth]): the first 2D collider touching the circle.")
            .Static<&CircleAll>("OverlapCircleAll", "(centre, radius[, layerMask, minDepth, maxDepth]): every 2D collider touching the circle.")
            .Static<&Box>("OverlapBox", "(centre, size, angle[, layerMask, minDepth, maxDepth]): the first 2D collider touching the turned box.")
            .Static<&BoxAll>("OverlapBoxAll", "(centre, size, angle[, layerMask, minDepth, maxDepth]): every 2D collider touching the turned box.")
            .Static<&Physics2D::SyncTransforms>("SyncTransforms", "Makes the queries see colliders moved since the last physics step.");
    });
}

}  // namespace lumo::engine
