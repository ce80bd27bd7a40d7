/*
 * Turns presses on a 2D collider into down, up and click events by polling input each frame.
 * OnFrame has two paths: a pointer path, taken without multi-touch support or when no finger is
 * down or followed, and a touch path that follows one finger by its id until it ends or is
 * canceled. Both use Hit to test a screen point and Press to stamp the time from which a click is
 * measured. The colour changes are ordinary subscribers, added in OnFirstFrame.
 */
#include "toolkit/drag/Lumo_SpriteTouch.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "toolkit/drag/LumoInputUtil.h"
#include "toolkit/drag/DragCommon.h"

namespace lumo {

using namespace engine;

namespace {
template <class E>
void Raise(const E& e, const char* name) { drag::Raise(e, "Lumo_SpriteTouch", name); }
}  // namespace

SpriteRenderer* Lumo_SpriteTouch::spriteRenderer() {
    // A miss is remembered too, so an object without a renderer is searched only once.
    if (!m_lookedUp) {
        m_spriteR = Object()->GetComponent<SpriteRenderer>();
        m_lookedUp = true;
    }
    return m_spriteR.Get();
}

void Lumo_SpriteTouch::OnFirstFrame() {
    m_col = Object()->GetComponent<Collider2D>();
    Handle<Lumo_SpriteTouch> self(this);
    if (spriteRenderer()) {
        onDown.Add([self] {
            if (self && self->spriteRenderer()) self->spriteRenderer()->color = self->pressColor;
        });
        onUp.Add([self] {
            if (self && self->spriteRenderer()) self->spriteRenderer()->color = self->upColor;
        });
    }
}

// Whether this object's collider is at the screen point, within layerMask. First place in the list
// is enough. A later place, say second of three, counts only on the pointer path and with
// supportCheckMultiCol on, because the touch path passes firstOnly.
bool Lumo_SpriteTouch::Hit(glm::vec2 screen, bool firstOnly, bool logFirst) {
    Camera* cam = Camera::Main();
    if (!cam) return false;
    glm::vec2 at(cam->ScreenToWorldPoint(glm::vec3(screen, 0.0f)));
    QueryFilter2D f;
    f.layerMask = layerMask;
    auto list = Physics2D::OverlapPointAll(at, f);
    if (list.empty()) return false;
    if (list.front() == m_col.Get()) {
        if (logFirst) Log::Info("SpriteTouch Col.Length2" + std::to_string(list.size()));
        return true;
    }
    return !firstOnly && supportCheckMultiCol && std::find(list.begin(), list.end(), m_col.Get()) != list.end();
}

void Lumo_SpriteTouch::Press() {
    m_touchTimeDelta = GetWorld().GetTime().realtimeSinceStartup;
    Raise(onDown, "onDown");
}

void Lumo_SpriteTouch::OnFrame() {
    Collider2D* col = m_col.Get();
    if (!col || !col->Enabled()) return;
    const Input& input = GetWorld().GetInput();
    double now = GetWorld().GetTime().realtimeSinceStartup;
    Handle<Component> alive(this);
    if (!supportMultiTouch || (m_fingerId == -1 && input.TouchCount() == 0)) {
        if (input.PointerPressed() && !(checkOnKGUI && LumoInputUtil::CheckMouseOnUI_SL())) {
            // Without supportCheckMultiCol, a press where several colliders overlap is ignored.
            // This has to be tested before Hit, which would accept the press if this collider came
            // first.
            if (!supportCheckMultiCol) {
                Camera* cam = Camera::Main();
                QueryFilter2D f;
                f.layerMask = layerMask;
                if (cam && Physics2D::OverlapPointAll(glm::vec2(cam->ScreenToWorldPoint(glm::vec3(input.PointerPosition(), 0.0f))), f).size() > 1)
                    return;
            }
            if (Hit(input.PointerPosition(), false, true)) {
                m_isDown = true;
                Press();
                if (!alive) return;
            }
        }
        if (input.PointerReleased() && m_isDown) {
            // A click needs a release on the collider within 0.15 seconds: 0.10 gives onClick and
            // then onUp, 0.20 gives onUp alone.
            if (now - m_touchTimeDelta < 0.15 && Hit(input.PointerPosition(), false, false)) Raise(onClick, "onClick");
            if (!alive) return;
            m_isDown = false;
            Raise(onUp, "onUp");
        }
        return;
    }
    for (const Touch& t : input.Touches()) {
        // Only a finger that went down in this frame can be taken, and the first one that hits
        // ends the search.
        if (t.phase != TouchPhase::Began) continue;
        // That finger's own test: another finger resting on UI does not stop this one.
        if (checkOnKGUI && LumoInputUtil::IsFingerOverUI(t.fingerId)) continue;
        if (Hit(t.position, true, false)) {
            m_fingerId = t.fingerId;
            Press();
            if (!alive) return;
            break;
        }
    }
    if (m_fingerId == -1) return;
    for (const Touch& t : input.Touches()) {
        if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) continue;
        // Only the followed finger clicks and lifts; others are not ours.
        if (t.fingerId != m_fingerId) continue;
        // Cleared before the events, so a subscriber that ends this call early does not leave the
        // finger followed.
        m_fingerId = -1;
        // The limit here is 0.5 seconds, longer than on the pointer path, so a touch of 0.3
        // seconds still clicks.
        if (Hit(t.position, true, false) && now - m_touchTimeDelta < 0.5) Raise(onClick, "onClick");
        if (!alive) return;
        Raise(onUp, "onUp");
        return;
    }
}

}  // namespace lumo
