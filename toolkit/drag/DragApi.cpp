// The drag toolkit's classes for scripts and templates.
#include "engine/core/Transform.h"
#include "engine/lua/ClassDecl.h"
#include "engine/physics/Collider2D.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "script/ScriptApi.h"
#include "toolkit/drag/Drag3D.h"
#include "toolkit/drag/LumoInputUtil.h"
#include "toolkit/drag/Lumo_KGUIDrag.h"
#include "toolkit/drag/Lumo_SpriteTouch.h"
#include "toolkit/drag/SpriteLayerInputManager.h"

namespace lumo {

using engine::ClassDecl;
using engine::Declare;

namespace {
using K = Lumo_KGUIDrag;
// The event member is a template argument, so each instantiation is a separate plain function.
// That lets Event take its address as a compile-time constant: &Ev<&K::OnDragAction> is a function
// that already knows which member to fetch and needs just the component.
template <auto M>
engine::ScriptEventBase* Ev(K* k) {
    // The result points into the component itself, so it must not be used after k is destroyed.
    // The implicit conversion also acts as a check: a member that doesn't derive from
    // ScriptEventBase fails to compile here. Nothing tests k, which must not be null.
    return &(k->*M);
}
// The effect is passed on still wrapped. An empty optional means the caller made no choice, which
// differs from passing None, whose value is 0. Unwrapping it here with a default would merge those
// two cases.
void Back(K* k, std::optional<K::DragBackEffect> e) { k->BackPosition(e); }

using D3 = Drag3D;
// Drag3D's events have three different types: ScriptEvent<Drag3D*>, ScriptEvent<Drag3D*,
// Colliders> and ScriptCheck<>. Returning the common base pointer lets one template serve them
// all, and it leaves the argument types to the event object itself.
template <auto M>
engine::ScriptEventBase* D3Ev(D3* k) {
    // M is a pointer to a data member, so k->*M names the live event inside this object, not a
    // copy. Handlers added through the returned pointer are therefore those the component raises.
    return &(k->*M);
}
// Drag3D::BackPosition has a default argument, but defaults are not part of a function's type and
// would be lost in a member pointer. The wrapper states the optional parameter openly and hands it
// on unchanged, so an empty value reaches BackPosition as std::nullopt.
void D3Back(D3* k, std::optional<D3::DragBackEffect> e) { k->BackPosition(e); }
// Returns the optional by value, so a caller gets a snapshot of the hit and changes to it do not
// reach triggerHit in the component. It is empty until a hit has been stored.
std::optional<engine::RaycastHit> D3Hit(D3* k) { return k->triggerHit; }
// Takes no Drag3D because the id belongs to the class. The StaticProperty entry can therefore be
// read without having a draggable object at hand.
int D3ProgressId() { return D3::PROGRESS_ID(); }

using ST = Lumo_SpriteTouch;
// Same pattern as the two event accessors above, with Lumo_SpriteTouch as owner. Each helper is
// tied to one class because the member pointer and the object must match.
template <auto M>
engine::ScriptEventBase* StEv(ST* s) {
    // The address stays valid only as long as s does, since the event is stored by value inside
    // the sprite component.
    return &(s->*M);
}
// Lets the accessor method be registered as a property, so scripts read spriteRenderer without a
// call. The pointer may be null, which scripts see as nil, so they must test it before changing
// the sprite.
engine::SpriteRenderer* StRenderer(ST* s) { return s->spriteRenderer(); }

using SL = SpriteLayerInputManager;
using TE = SL::TouchEvent;
// Accessor for the layered input's five events. A new event on that class needs just one more
// Event entry using this template, not another helper.
template <auto M>
engine::ScriptEventBase* SlEv(SL* s) {
    // As with the other accessors, this hands out a pointer into the live manager and transfers no
    // ownership.
    return &(s->*M);
}
// Shared ownership lets a touch event outlive the code that created it: it is freed when the last
// holder lets go. Scripts can thus keep one after a handler has returned. TouchEvent is a plain
// object rather than a component, so no scene object owns it.
std::shared_ptr<TE> NewTouchEvent() { return std::make_shared<TE>(); }
// Joins two C++ overloads into one script function. An overloaded name can't be given as an auto
// template argument without a cast, so Static needs a single function, and the optionals record
// which arguments were supplied.
bool OverUi(std::optional<engine::Canvas*> canvas, std::optional<glm::vec2> at) {
    // One argument is enough to choose the canvas form, and the other is filled in. With just a
    // canvas the test is made at (0, 0), not at the pointer; with just the position (100, 50) the
    // canvas is null. The test is for presence, so an optional that holds a null canvas also takes
    // this branch.
    if (canvas || at) return LumoInputUtil::IsPointerOverVessom_SL(canvas.value_or(nullptr), at.value_or(glm::vec2(0.0f)));
    // Reached when both arguments are absent. Calling the overload without arguments matters here:
    // passing a null canvas and (0, 0) would ask about a single point instead of the current
    // pointers.
    return LumoInputUtil::IsPointerOverVessom_SL();
}
}  // namespace

// Registers six classes under string names. Those strings are what scripts use, so renaming a C++
// member leaves scripts working as long as its string stays, while editing a string breaks them.
// Defaults quoted in the descriptions are plain text: if totalTime stops being 2.0f in the header,
// its "(2)" must be edited by hand.
void DeclareDragApi() {
    // Runs before the drag classes because Lumo_KGUIDrag's hover and drop events pass lists of
    // colliders to their handlers. Keep it ahead of the declarations that depend on those types.
    engine::DeclarePhysics2DClasses();  // the collider arrays
    // TriggerType numbers here are not interchangeable with Drag3D's: 1 is Circle for this class
    // but Box for that one, and 0 is Point here but Circle there. The DragBackEffect numbers do
    // agree. dragOffset is given in hundredths of a world unit, so 50 shifts the goal by half a
    // unit, whereas dragOffsetZ is in whole units.
    Declare<K>("Lumo_KGUIDrag", "Makes a UI element draggable onto targets found by 2D overlap queries, with return effects.", [](ClassDecl<K>& d) {
        d.Base<engine::Component>()
            .Enum("TriggerType", {{"Point", 0}, {"Circle", 1}, {"Range", 2}}, "Shape of the hover and drop search.")
            .Enum("DragBackEffect", {{"None", 0}, {"Immediately", 1}, {"TweenPosition", 2}, {"TweenScale", 3}, {"ScaleDestroy", 4},
                                     {"FadeOutDestroy", 5}, {"Destroy", 6}, {"Keep", 7}}, "How BackPosition returns the element.")
            .Field<&K::dragTarget>("dragTarget", "The element that moves (own rectangle when empty).")
            .Field<&K::rayCastCamera>("rayCastCamera", "Camera of the pointer-to-world conversion (main camera when empty).")
            .Field<&K::rayCastMask>("rayCastMask", "Layers searched for hover and drop targets (none by default).")
            .Field<&K::raycastDepth>("raycastDepth", "Targets' world z must lie within -raycastDepth .. raycastDepth (100).")
            .Field<&K::isDragOriginPoint>("isDragOriginPoint", "True: the element's origin goes under the finger; false: the grab offset stays.")
            .Field<&K::dragOffset>("dragOffset", "Extra offset of the follow goal, in hundredths of a world unit.")
            .Field<&K::dragOffsetZ>("dragOffsetZ", "World z added while held.")
            .Field<&K::dragChangeScale>("dragChangeScale", "Scale multiple while held (0: none; 1 by default).")
            .Field<&K::dragChangeRotate>("dragChangeRotate", "Degrees about z added while held (0: none).")
            .Field<&K::dragingParentNode>("dragingParentNode", "Parent while held.")
            .Field<&K::dragingParent>("dragingParent", "Name of the object to use as parent while held when dragingParentNode is empty (\"Canvas\").")
            .Field<&K::dragOnPointerDown>("dragOnPointerDown", "Start at touch-down (true) rather than past the drag threshold.")
            .Field<&K::triggerPos>("triggerPos", "Where targets are searched (dragTarget when empty).")
            .Field<&K::triggerType>("triggerType", "A TriggerType value.")
            .Field<&K::triggerRadius>("triggerRadius", "Radius of the Circle search (1).")
            .Field<&K::triggerRange>("triggerRange", "Half extents of the Range search ((1, 1)).")
            .Field<&K::sendHoverEvent>("sendHoverEvent", "Search hover and drop targets.")
            .Field<&K::onHoverMethodName>("onHoverMethodName", "Named message sent on hover (\"OnHover\").")
            .Field<&K::onHoverOutMethodName>("onHoverOutMethodName", "Named message sent when nothing is hovered (\"OnHoverOut\").")
            .Field<&K::onDropMethodName>("onDropMethodName", "Named message sent on drop (\"OnDrop\").")
            .Field<&K::releaseAutoBack>("releaseAutoBack", "Run BackPosition on release.")
            .Field<&K::backEffect>("backEffect", "A DragBackEffect value (None).")
            .Field<&K::backDuring>("backDuring", "Seconds of the back tweens (0.5).")
            .Field<&K::tweenEase>("tweenEase", "A Tween.Ease value for the back tweens (Linear).")
            .Field<&K::backKeepTop>("backKeepTop", "During a back tween the element draws above its root canvas.")
            .Property<&K::DragTargetWorldPos, &K::SetDragTargetWorldPos>("dragTargetWorldPos", "The follow goal in world space.")
            .Property<&K::PrevParent>("prevParent", "The element's parent when the drag began.")
            .Property<&K::IsDragging>("isDragging", "Whether a drag is held.")
            .Property<&K::CanDrag, &K::SetCanDrag>("canDrag", "Whether it may be dragged; false also ends a held drag.")
            .Property<&K::OrginToTriggerOffset>("orginToTriggerOffset", "World position of dragTarget minus that of triggerPos.")
            .Event<&Ev<&K::OnPrevBeginDragAction>>("OnPrevBeginDragAction", "(drag, event) at the start of a drag, before anything changes.")
            .Event<&Ev<&K::OnBeginDragAction>>("OnBeginDragAction", "(drag, event) when a drag has started.")
            .Event<&Ev<&K::OnDragAction>>("OnDragAction", "(drag, event) after every drag event.")
            .Event<&Ev<&K::OnDragTargetMoveAction>>("OnDragTargetMoveAction", "(drag) each frame the element is still away from the goal.")
            .Event<&Ev<&K::OnPrevEndDragAction>>("OnPrevEndDragAction", "(drag, event or nil) at release, before anything else.")
            .Event<&Ev<&K::OnEndDragAction>>("OnEndDragAction", "(drag, event or nil) when the release is done.")
            .Event<&Ev<&K::OnTweenStartAction>>("OnTweenStartAction", "(drag) when BackPosition starts (not for Keep).")
            .Event<&Ev<&K::OnTweenOverAction>>("OnTweenOverAction", "(drag) when a back tween completes.")
            .Event<&Ev<&K::DragValidCheckEvent>>("DragValidCheckEvent", "(event) -> boolean before a drag starts; the last subscriber's false vetoes it.")
            .Event<&Ev<&K::OnHoverColliderAction>>("OnHoverColliderAction", "(drag, colliders) while dragging over targets.")
            .Event<&Ev<&K::OnDropColliderAction>>("OnDropColliderAction", "(drag, colliders) at a release over targets.")
            .Event<&Ev<&K::OnHoverColliderOutAction>>("OnHoverColliderOutAction", "(drag) while dragging over nothing.")
            .Method<&K::OnPointerDown>("OnPointerDown", "Starts the drag at once when dragOnPointerDown.")
            .Method<&K::OnBeginDrag>("OnBeginDrag", "Starts a drag.")
            .Method<&K::OnDrag>("OnDrag", "Moves the follow goal and searches hover targets.")
            .Method<&K::OnPointerUp>("OnPointerUp", "Releases the drag.")
            .Method<&K::OnEndDrag>("OnEndDrag", "Releases the drag.")
            .Method<&Back>("BackPosition", "Sends the element back with backEffect, or with the DragBackEffect given for this call.")
            .Method<&K::SetDefaultPosition>("SetDefaultPosition", "Restores the local position of the first frame.")
            .Method<&K::SetDefaultRotation>("SetDefaultRotation", "Restores the local angles of the first frame.")
            .Method<&K::SetDefaultScale>("SetDefaultScale", "Restores the local scale of the first frame.")
            .Method<&K::SetDefaultIndex>("SetDefaultIndex", "Restores the sibling index of the first frame.");
    });

    // The enum numbers repeat those in Drag3D.h, and nothing ties the two lists together, so a
    // value added or moved there must be changed here too. The hold progress scales by totalTime:
    // with the default of 2 seconds, holding for 0.5 gives 0.5 / 2 * 360 = 90, and hover and drag
    // events wait for 360 when circleProgress is in use.
    Declare<D3>("Drag3D", "Makes a world object with a 3D collider draggable: it polls the pointer, picks by ray cast and keeps the grab depth.", [](ClassDecl<D3>& d) {
        // Field entries can be written by scripts, moveTime among them, while a Property with one
        // accessor is read-only. triggerHit is a public member but goes through D3Hit, so scripts
        // can't replace the depth source of a held drag. canDrag has a setter because turning it
        // off must also end the drag. Both masks default to -1, which has all bits set and so
        // covers all layers. DragValidCheckEvent passes no arguments here, unlike the UI drag's.
        d.Base<engine::Component>()
            .Enum("TriggerType", {{"Circle", 0}, {"Box", 1}, {"Line", 2}, {"TriggerScreen", 3}}, "Shape of the hover search.")
            .Enum("DragBackEffect", {{"None", 0}, {"Immediately", 1}, {"TweenPosition", 2}, {"TweenScale", 3}, {"ScaleDestroy", 4},
                                     {"FadeOutDestroy", 5}, {"Destroy", 6}, {"Keep", 7}}, "How BackPosition returns the object.")
            .StaticProperty<&D3ProgressId>("PROGRESS_ID", "Shader property id of \"_Progress\", the hold progress (0 to 360).")
            .Field<&D3::dragTarget>("dragTarget", "The object that moves (own transform when empty).")
            .Field<&D3::rayCastCamera>("rayCastCamera", "Camera of the ray casts and screen conversions (main camera when empty).")
            .Field<&D3::dragRayCastMask>("dragRayCastMask", "Layers of the press ray cast and the TriggerScreen search (all).")
            .Field<&D3::dropRayCastMask>("dropRayCastMask", "Layers of the other hover searches (all).")
            .Field<&D3::dragCheckKGUI>("dragCheckKGUI", "A press over UI does not start a drag (true).")
            .Field<&D3::dragIgnoreTop>("dragIgnoreTop", "Only the nearest hit of the press may be this object (true); false: any hit.")
            .Field<&D3::dropIgnoreBottom>("dropIgnoreBottom", "Kept for scripts; no effect.")
            .Field<&D3::isDragOriginPoint>("isDragOriginPoint", "True: the origin goes under the finger plus dragOffset; false: the grab offset stays.")
            .Field<&D3::totalTime>("totalTime", "Seconds of holding that fill the hold progress (2).")
            .Field<&D3::moveTime>("moveTime", "Seconds held in the current drag.")
            .Field<&D3::m_Axis_X>("m_Axis_X", "1 keeps the world x while dragged.")
            .Field<&D3::m_Axis_Y>("m_Axis_Y", "1 keeps the world y while dragged.")
            .Field<&D3::m_Axis_Z>("m_Axis_Z", "1 keeps the world z while dragged.")
            .Field<&D3::dragOffset>("dragOffset", "World offset from the finger point with isDragOriginPoint.")
            .Field<&D3::dragOffsetZ>("dragOffsetZ", "World offset added while held.")
            .Field<&D3::dragChangeScale>("dragChangeScale", "Scale multiple while held (1).")
            .Field<&D3::dragChangeRotate>("dragChangeRotate", "Euler degrees added while held.")
            .Field<&D3::triggerPos>("triggerPos", "Origin of the hover search (dragTarget when empty).")
            .Field<&D3::circleProgress>("circleProgress", "Object whose renderer's material shows the hold progress; hover and drag events wait for it to fill.")
            .Field<&D3::triggerType>("triggerType", "A TriggerType value (Circle).")
            .Field<&D3::triggerRadius>("triggerRadius", "Sphere radius of the Circle search (0.5).")
            .Field<&D3::triggerRange>("triggerRange", "Half extents of the Box search ((0.5, 0.5, 0.5)).")
            .Field<&D3::sendHoverEvent>("sendHoverEvent", "Search hover targets while dragging.")
            .Field<&D3::onHoverMethodName>("onHoverMethodName", "Kept for scripts; no message is sent.")
            .Field<&D3::onHoverOutMethodName>("onHoverOutMethodName", "Kept for scripts; no message is sent.")
            .Field<&D3::onDropMethodName>("onDropMethodName", "Kept for scripts; no message is sent.")
            .Field<&D3::releaseAutoBack>("releaseAutoBack", "Run BackPosition on release.")
            .Field<&D3::backEffect>("backEffect", "A DragBackEffect value (None).")
            .Field<&D3::backDuring>("backDuring", "Seconds of the back tweens (0.5).")
            .Field<&D3::tweenEase>("tweenEase", "A Tween.Ease value for the back tweens (Linear).")
            .Property<&D3Hit>("triggerHit", "The press hit (its distance is the drag depth), or nil.")
            .Property<&D3::MousePressPosition>("mousePressPosition", "The last pointer position a drag step took.")
            .Property<&D3::HitPosition>("hitPosition", "World point of the press hit.")
            .Property<&D3::IsDragging>("isDragging", "Whether a drag is held.")
            .Property<&D3::CanDrag, &D3::SetCanDrag>("canDrag", "Whether it may be dragged; false also ends a held drag.")
            .Property<&D3::OrginToTriggerOffset>("orginToTriggerOffset", "World position of dragTarget minus that of triggerPos.")
            .Event<&D3Ev<&D3::OnPrevBeginDragAction>>("OnPrevBeginDragAction", "(drag) at the start of a drag, before anything changes.")
            .Event<&D3Ev<&D3::OnBeginDragAction>>("OnBeginDragAction", "(drag) when a drag has started.")
            .Event<&D3Ev<&D3::OnDragAction>>("OnDragAction", "(drag) after a drag step in which the pointer moved.")
            .Event<&D3Ev<&D3::OnPrevEndDragAction>>("OnPrevEndDragAction", "(drag) at release, before anything else.")
            .Event<&D3Ev<&D3::OnEndDragAction>>("OnEndDragAction", "(drag) when the release is done.")
            .Event<&D3Ev<&D3::OnTweenBackAction>>("OnTweenBackAction", "(drag) when a back tween completes.")
            .Event<&D3Ev<&D3::OnHoverColliderAction>>("OnHoverColliderAction", "(drag, colliders) while dragging over targets.")
            .Event<&D3Ev<&D3::OnHoverColliderOutAction>>("OnHoverColliderOutAction", "(drag) while dragging over nothing.")
            .Event<&D3Ev<&D3::OnDropColliderAction>>("OnDropColliderAction", "(drag, colliders) kept for scripts; never raised.")
            .Event<&D3Ev<&D3::DragValidCheckEvent>>("DragValidCheckEvent", "() -> boolean before a drag starts; the last subscriber's false vetoes it.")
            .Method<&D3Back>("BackPosition", "Sends the object back with backEffect, or with the DragBackEffect given for this call.")
            .Method<&D3::SetDefaultPosition>("SetDefaultPosition", "Restores the local position of the first frame.")
            .Method<&D3::SetDefaultRotation>("SetDefaultRotation", "Restores the local angles of the first frame.")
            .Method<&D3::SetDefaultScale>("SetDefaultScale", "Restores the local scale of the first frame.")
            .Method<&D3::SetDefaultSibling>("SetDefaultSibling", "Does nothing (kept for scripts).");
    });

    // Declared without a base because it is no component: its three entries are static and need no
    // object.
    Declare<LumoInputUtil>("LumoInputUtil", "Whether the pointer is on UI, for the world-touch pieces, and a flag scripts set to say it is.", [](ClassDecl<LumoInputUtil>& d) {
        // isOnUI_SL is one flag for the whole program. A script that sets it to true holds off
        // world presses everywhere, not just for its own object, until something sets it back to
        // false. The last entry binds OverUi rather than the C++ function, since that name has two
        // overloads.
        d.StaticField<&LumoInputUtil::isOnUI_SL>("isOnUI_SL", "When true, every UI test answers true (world presses start nowhere).")
            .Static<&LumoInputUtil::CheckMouseOnUI_SL>("CheckMouseOnUI_SL", "isOnUI_SL, else IsPointerOverVessom_SL().")
            .Static<&OverUi>("IsPointerOverVessom_SL", "(): whether any finger or the primary pointer is over UI; (canvas, screenPosition): whether that canvas's ray caster finds anything there (false without one).");
    });
    // pressvalue is shared by all sprites, while pressColor and upColor belong to one component.
    // The shared level of 200/255 is about 0.78, so the default tint darkens the sprite by roughly
    // a fifth.
    Declare<ST>("Lumo_SpriteTouch", "A button-like sprite with a 2D collider: onDown, onUp and onClick, tinted while pressed.", [](ClassDecl<ST>& d) {
        // The three events carry no arguments, so a handler used for several sprites can't tell
        // which one raised it and must capture the sprite when subscribing. onUp also follows a
        // press that did not count as a click, so it suits undoing what onDown did, while onClick
        // suits the action itself.
        d.Base<engine::Component>()
            .StaticField<&ST::pressvalue>("pressvalue", "Grey level of the default press tint, shared (200/255).")
            .Field<&ST::pressColor>("pressColor", "Sprite tint while pressed.")
            .Field<&ST::upColor>("upColor", "Sprite tint after release (white).")
            .Field<&ST::layerMask>("layerMask", "Layers of the 2D hit test; must be set for it to react.")
            .Field<&ST::checkOnKGUI>("checkOnKGUI", "Ignore presses over UI (true).")
            .Field<&ST::supportMultiTouch>("supportMultiTouch", "Follow one finger among several.")
            .Field<&ST::supportCheckMultiCol>("supportCheckMultiCol", "Accept a press when this collider is any of several overlapping ones (true).")
            .Property<&StRenderer>("spriteRenderer", "The sprite that is tinted, or nil.")
            .Event<&StEv<&ST::onClick>>("onClick", "() after a quick press and release on the sprite.")
            .Event<&StEv<&ST::onDown>>("onDown", "() at the press.")
            .Event<&StEv<&ST::onUp>>("onUp", "() at the release, clicked or not.");
    });
    // Comes before SpriteLayerInputManager, whose events take a TouchEvent as their argument.
    Declare<TE>("TouchEvent", "One touch of the layered input: where it began and is, and the objects under it.", [](ClassDecl<TE>& d) {
        // Outer names the owning class by string, and that class is declared just below, so the
        // two strings must stay identical. The spelling detal is the C++ member's own and is part
        // of the script interface. pressObject and pointerOnObject can differ once the pointer has
        // moved, and either can be nil.
        d.Outer("SpriteLayerInputManager")
            .Static<&NewTouchEvent>("New", "A new empty touch event.")
            .Field<&TE::pressPosition>("pressPosition", "World point of the press.")
            .Field<&TE::position>("position", "Current world point.")
            .Field<&TE::detal>("detal", "Movement since the previous move event.")
            .Field<&TE::pressObject>("pressObject", "Object whose collider was under the press, or nil.")
            .Field<&TE::pointerOnObject>("pointerOnObject", "Object whose collider is under the pointer now, or nil.");
    });
    // A click has to pass both a time and a distance limit: with clickDelta at 0.5, a press
    // released after 0.6 seconds gives OnUp but no OnClick. A press on nothing that is released
    // over an object gives neither click event, because OnClick needs the pressed object and
    // OnClickNone needs nothing at both ends.
    Declare<SL>("SpriteLayerInputManager", "Turns the primary pointer into down, move, up, click and click-on-nothing events about the 2D collider under it.", [](ClassDecl<SL>& d) {
        // The move limits are in world units, so the same finger travel in pixels counts for more
        // when the camera shows a larger area. Named messages are the fallback for events, and
        // setting messageReceiver redirects them all to that one object, so the touched objects no
        // longer get them.
        d.Base<engine::Component>()
            .Field<&SL::isCheckOnKGUI>("isCheckOnKGUI", "Ignore presses over UI (true).")
            .Field<&SL::layerMask>("layerMask", "Layers of the hit tests (all).")
            .Field<&SL::raycastCamera>("raycastCamera", "Camera of the screen-to-world conversion (main camera when empty).")
            .Field<&SL::messageReceiver>("messageReceiver", "When set, every named message goes to it alone.")
            .Field<&SL::clickDelta>("clickDelta", "Seconds within which a click must end (0.5).")
            .Field<&SL::clickMoveValid>("clickMoveValid", "A click on an object moves less than this (world units).")
            .Field<&SL::clickNoneMoveValid>("clickNoneMoveValid", "A click on nothing moves less than this.")
            .Event<&SlEv<&SL::OnDown>>("OnDown", "(touchEvent) at a press on a collider (else the message \"OnDown\").")
            .Event<&SlEv<&SL::OnMove>>("OnMove", "(touchEvent) every frame the pointer is held (else \"OnMove\").")
            .Event<&SlEv<&SL::OnUp>>("OnUp", "(touchEvent) at the release (else \"OnUp\").")
            .Event<&SlEv<&SL::OnClick>>("OnClick", "(touchEvent) at a quick release on the pressed object (else \"OnClick\").")
            .Event<&SlEv<&SL::OnClickNone>>("OnClickNone", "(touchEvent) at a quick release of a press on nothing, over nothing (else \"OnClickNone\").");
    });
}

}  // namespace lumo
