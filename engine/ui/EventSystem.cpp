/*
 * Keeps one record per finger and turns each touch into calls on UI handler components. The input
 * hook runs Process, which raycasts at the touch, then goes through Press, Move and Drag, or
 * through Release, after which the record is erased. These steps share the finger's PointerEvent:
 * Press chooses the pressed object and the drag target, and the later steps read and clear them.
 * Handlers may destroy or disable objects, this system included, so objects are held by handles
 * and checked again after calls.
 */
#include "engine/ui/EventSystem.h"

#include <exception>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/ui/UiInput.h"

namespace lumo::engine {
namespace {

// The last live entry is the current system; when it is disabled, the one enabled before it takes
// over.
std::vector<Handle<EventSystem>> g_enabled;  // in order enabled

// Calls `call` on every enabled component of kind H on `target`; false when none has it.
template <class H, class Call>
bool Execute(SceneObject* target, PointerEvent& e, Call&& call) {
    if (!target) return false;
    // Handles are gathered before any call, because a handler may add or remove components and so
    // upset a loop over the live list.
    std::vector<Handle<Component>> comps;
    for (auto& c : target->Components())
        if (dynamic_cast<H*>(c.get())) comps.emplace_back(c.get());
    bool any = false;
    Handle<SceneObject> alive(target);
    for (auto& h : comps) {
        // Checked just before each call, since an earlier handler may have destroyed or disabled
        // this one.
        if (!h || !h->IsActiveAndEnabled()) continue;
        // Set before the call, so a handler that throws still counts as found.
        any = true;
        e.target = alive;
        try {
            call(*dynamic_cast<H*>(h.Get()), e);
        } catch (const std::exception& ex) {
            Log::Exception(std::string("pointer handler on ") + (alive ? alive->Name() : "?") + ": " + ex.what());
        }
    }
    return any;
}

template <class H, class Call>
SceneObject* ExecuteHierarchy(SceneObject* from, PointerEvent& e, Call&& call) {
    SceneObject* to = FindHandler<H>(from);
    if (to) Execute<H>(to, e, call);
    return to;
}

void Enter(SceneObject* o, PointerEvent& e) {
    Execute<PointerEnterHandler>(o, e, [](PointerEnterHandler& h, PointerEvent& ev) { h.OnPointerEnter(ev); });
}
void Exit(SceneObject* o, PointerEvent& e) {
    Execute<PointerExitHandler>(o, e, [](PointerExitHandler& h, PointerEvent& ev) { h.OnPointerExit(ev); });
}
void Up(SceneObject* o, PointerEvent& e) {
    Execute<PointerUpHandler>(o, e, [](PointerUpHandler& h, PointerEvent& ev) { h.OnPointerUp(ev); });
}

bool Down(TouchPhase p) { return p != TouchPhase::Ended && p != TouchPhase::Canceled; }

}  // namespace

EventSystem* EventSystem::Current() {
    std::erase_if(g_enabled, [](const Handle<EventSystem>& h) { return !h; });
    return g_enabled.empty() ? nullptr : g_enabled.back().Get();
}

void EventSystem::OnEnabled() {
    // Fingers that went down while it was off are not its own.
    m_pointers.clear();
    g_enabled.emplace_back(this);
    // Each enabled system has its own hook, but those that are not current do nothing in it.
    m_hook = GetWorld().AddFrameHook(FramePoint::Input, [this] {
        if (Current() == this) Process();
    });
}

void EventSystem::OnDisabled() {
    std::erase_if(g_enabled, [this](const Handle<EventSystem>& h) { return !h || h.Get() == this; });
    if (m_hook) GetWorld().RemoveFrameHook(m_hook);
    m_hook = 0;
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    auto it = m_pointers.find(pointerId);
    return it != m_pointers.end() && it->second.e.pointerEnter;
}

const PointerEvent* EventSystem::PointerOf(int pointerId) const {
    auto it = m_pointers.find(pointerId);
    return it == m_pointers.end() ? nullptr : &it->second.e;
}

std::vector<RaycastResult> EventSystem::RaycastAll(const PointerEvent& e) const {
    return RaycastAllResults(GetWorld(), e.position);
}

void EventSystem::Process() {
    World& world = GetWorld();
    // Handlers run inside the loop and may destroy this system; the handle tells so before any
    // member is touched again.
    Handle<EventSystem> alive(this);
    for (const Touch& touch : world.GetInput().Touches()) {
        bool pressed = touch.phase == TouchPhase::Began;
        bool released = !Down(touch.phase);
        if (!pressed && !m_pointers.count(touch.fingerId)) continue;  // began before this system
        Pointer& p = m_pointers[touch.fingerId];
        PointerEvent& e = p.e;
        if (pressed) {
            // Clears what an earlier touch with the same finger id may have left; e refers into p
            // and stays valid.
            p = Pointer{};
            e.pointerId = touch.fingerId;
            e.delta = glm::vec2(0.0f);
        } else {
            // Must be taken before e.position is overwritten, as it is the movement since the
            // previous frame.
            e.delta = touch.position - e.position;
        }
        e.position = touch.position;
        auto hits = RaycastAllResults(world, e.position);
        SceneObject* over = hits.empty() ? nullptr : hits.front().object.Get();
        e.currentRaycast = over;
        if (pressed) Press(p, over);
        if (!alive || !IsActiveAndEnabled()) return;
        if (released) {
            Release(p, over);
            if (!alive || !IsActiveAndEnabled()) return;
            m_pointers.erase(touch.fingerId);
        } else {
            // Runs for a finger at rest too, so enter and exit follow UI that moves beneath it;
            // Drag ignores a zero delta.
            Move(p, over);
            Drag(e);
        }
        if (!alive || !IsActiveAndEnabled()) return;
    }
}

// Enter is sent before down, because Move runs first.
void EventSystem::Press(Pointer& p, SceneObject* over) {
    PointerEvent& e = p.e;
    e.eligibleForClick = true;
    e.dragging = false;
    e.pressPosition = e.position;
    Move(p, over);
    SceneObject* pressed = ExecuteHierarchy<PointerDownHandler>(over, e, [](PointerDownHandler& h, PointerEvent& ev) { h.OnPointerDown(ev); });
    // An object with only a click handler must still become the pressed one, or Release would find
    // nothing to click.
    if (!pressed) pressed = FindHandler<PointerClickHandler>(over);
    double now = GetWorld().GetTime().realtimeSinceStartup;
    e.clickCount = pressed && pressed == e.pointerPress.Get() && now - e.clickTime < 0.3 ? e.clickCount + 1 : 1;
    e.clickTime = now;
    e.pointerPress = pressed;
    e.pointerDrag = FindHandler<DragHandler>(over);
}

void EventSystem::Move(Pointer& p, SceneObject* over) {
    // Over UI even without an enter handler: pointer-over tests read it.
    p.e.pointerEnter = over;
    SceneObject* hovered = FindHandler<PointerEnterHandler, PointerExitHandler>(over);
    if (hovered == p.hovered.Get()) return;
    Handle<SceneObject> old = p.hovered;
    // Stored before the handlers run, so the record already names the new object while exit and
    // enter are sent.
    p.hovered = hovered;
    if (old) Exit(old.Get(), p.e);
    if (hovered) Enter(hovered, p.e);
}

void EventSystem::Drag(PointerEvent& e) {
    if (!e.pointerDrag || (e.delta.x == 0.0f && e.delta.y == 0.0f)) return;
    if (!e.dragging) {
        // Lengths are compared squared. With a threshold of 10, an offset of (6, 8) gives 100 and
        // starts the drag, while (6, 7) gives 85 and does not.
        glm::vec2 d = e.pressPosition - e.position;
        float t = static_cast<float>(pixelDragThreshold);
        if (d.x * d.x + d.y * d.y < t * t) return;
        Execute<BeginDragHandler>(e.pointerDrag.Get(), e, [](BeginDragHandler& h, PointerEvent& ev) { h.OnBeginDrag(ev); });
        e.dragging = true;
    }
    // Clearing pointerPress keeps Release from sending a second up. When the pressed object is
    // also the drag target it is left alone and can still be clicked.
    if (e.pointerPress && e.pointerPress != e.pointerDrag) {
        Up(e.pointerPress.Get(), e);
        e.eligibleForClick = false;
        e.pointerPress = nullptr;
    }
    Execute<DragHandler>(e.pointerDrag.Get(), e, [](DragHandler& h, PointerEvent& ev) { h.OnDrag(ev); });
}

void EventSystem::Release(Pointer& p, SceneObject* over) {
    PointerEvent& e = p.e;
    Up(e.pointerPress.Get(), e);
    SceneObject* clicker = FindHandler<PointerClickHandler>(over);
    // Click comes before drop: a drag released over its own still pressed object clicks, and drop
    // is tried only otherwise.
    if (e.pointerPress && e.pointerPress.Get() == clicker && e.eligibleForClick) {
        Execute<PointerClickHandler>(clicker, e, [](PointerClickHandler& h, PointerEvent& ev) { h.OnPointerClick(ev); });
    } else if (e.pointerDrag && e.dragging) {
        ExecuteHierarchy<DropHandler>(over, e, [](DropHandler& h, PointerEvent& ev) { h.OnDrop(ev); });
    }
    e.eligibleForClick = false;
    e.pointerPress = nullptr;
    // Sent after click or drop but before dragging and pointerDrag are cleared, so the handler can
    // still read both.
    if (e.pointerDrag && e.dragging)
        Execute<EndDragHandler>(e.pointerDrag.Get(), e, [](EndDragHandler& h, PointerEvent& ev) { h.OnEndDrag(ev); });
    e.dragging = false;
    e.pointerDrag = nullptr;
    if (Handle<SceneObject> old = p.hovered) {
        p.hovered = nullptr;
        Exit(old.Get(), e);
    }
    e.pointerEnter = nullptr;
}

}  // namespace lumo::engine
