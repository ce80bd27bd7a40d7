// Input, Touch and EventSystem for scripts.
#include <stdexcept>
#include <string>

#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/lua/ClassDecl.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiClasses.h"

namespace lumo::engine {
namespace {

// Holds no data. It only gives the declaration below a C++ type to bind to, and what is registered
// on it is static.
struct InputApi {};

// Looks the world up on each call, so the wrappers below follow whichever world is current and
// keep no reference across a change of world. With none running it throws instead of dereferencing
// null.
Input& In() {
    World* w = World::Current();
    if (!w) throw std::runtime_error("no world is running");
    return w->GetInput();
}
int TouchCount() { return In().TouchCount(); }
std::vector<Touch> Touches() { return In().Touches(); }
// Copies the touch out, so the script holds a value and not a pointer into the input state. A null
// answer becomes an error that names the index and the current count.
Touch GetTouch(int i) {
    const Touch* t = In().GetTouch(i);
    if (!t) throw std::runtime_error("no touch " + std::to_string(i) + " (touchCount is " + std::to_string(In().TouchCount()) + ")");
    return *t;
}
glm::vec3 MousePosition() { return glm::vec3(In().PointerPosition(), 0.0f); }
// The button test comes first, so any button but 0 answers false without asking for a world.
bool ButtonDown(int b) { return b == 0 && In().PointerPressed(); }
bool Button(int b) { return b == 0 && In().PointerHeld(); }
bool ButtonUp(int b) { return b == 0 && In().PointerReleased(); }

EventSystem* CurrentEvents() { return EventSystem::Current(); }
// value_or tests presence and not value: finger id 0 is passed on as 0, and only an omitted id
// becomes kMousePointer.
bool OverUi(EventSystem* e, std::optional<int> id) { return e->IsPointerOverGameObject(id.value_or(EventSystem::kMousePointer)); }

}  // namespace

void DeclareInputClasses() {
    Declare<Touch>("Touch", "One finger on the screen in this frame.", [](ClassDecl<Touch>& d) {
        // These numbers are written by hand and phase is handed over unconverted, so they must
        // stay equal to the values Touch::phase holds.
        d.Enum("TouchPhase", {{"Began", 0}, {"Moved", 1}, {"Stationary", 2}, {"Ended", 3}, {"Canceled", 4}},
               "What the finger did this frame.")
            .ReadOnlyField<&Touch::fingerId>("fingerId", "The finger's id, the same while it is down.")
            .ReadOnlyField<&Touch::phase>("phase", "A TouchPhase value.")
            .ReadOnlyField<&Touch::position>("position", "Where it is, in screen pixels from the bottom-left.")
            .ReadOnlyField<&Touch::deltaPosition>("deltaPosition", "How far it moved since the previous frame.")
            .ReadOnlyField<&Touch::pressPosition>("pressPosition", "Where it began.");
    });
    Declare<InputApi>("Input", "The frame's touches and the primary pointer made from them (the lowest finger id).", [](ClassDecl<InputApi>& d) {
        // touches builds a new vector on each read, so a script that loops over it does better to
        // read it once.
        d.StaticProperty<&TouchCount>("touchCount", "Fingers reported this frame (those ending this frame included).")
            .StaticProperty<&Touches>("touches", "This frame's touches, by finger id (a copy).")
            .Static<&GetTouch>("GetTouch", "The touch at a 0-based index; an error out of range.")
            .StaticProperty<&MousePosition>("mousePosition", "The primary pointer's position in screen pixels (z 0).")
            .Static<&ButtonDown>("GetMouseButtonDown", "Button 0: whether the first finger began this frame.")
            .Static<&Button>("GetMouseButton", "Button 0: whether any finger is down.")
            .Static<&ButtonUp>("GetMouseButtonUp", "Button 0: whether the last finger ended this frame.");
    });
    Declare<EventSystem>("EventSystem", "Sends UI pointer and drag events from the touches, once a frame before the frame updates.", [](ClassDecl<EventSystem>& d) {
        d.Base<Component>()
            .StaticProperty<&CurrentEvents>("current", "The enabled event system (the last made), or nil.")
            .Field<&EventSystem::pixelDragThreshold>("pixelDragThreshold", "Pixels a finger moves before a drag begins.")
            .Method<&OverUi>("IsPointerOverGameObject", "Whether that finger (none: the mouse, never) is over a UI raycast target.");
    });
}

}  // namespace lumo::engine
