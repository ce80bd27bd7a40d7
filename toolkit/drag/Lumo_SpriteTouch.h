// Lumo_SpriteTouch: a button-like sprite with a 2D collider. It polls the primary
// pointer (or, with supportMultiTouch, follows one finger) every frame, raises
// onDown, onUp and onClick, and tints its sprite while pressed. Presses over UI
// are ignored when checkOnKGUI. A click needs the release within 0.15 s of the
// press (0.5 s for a followed finger) over this collider.
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/lua/ScriptEvent.h"

namespace lumo::engine {
class Collider2D;
class SpriteRenderer;
}  // namespace lumo::engine

namespace lumo {

class Lumo_SpriteTouch : public engine::Component {
public:
    static inline float pressvalue = 200.0f / 255.0f;

    engine::Color pressColor{pressvalue, pressvalue, pressvalue, 1.0f};
    engine::Color upColor{1.0f, 1.0f, 1.0f, 1.0f};
    int layerMask = 0;
    bool checkOnKGUI = true;
    bool supportMultiTouch = false;
    bool supportCheckMultiCol = true;

    engine::ScriptEvent<> onClick, onDown, onUp;

    engine::SpriteRenderer* spriteRenderer();
    bool IsDown() const { return m_isDown; }
    int FingerId() const { return m_fingerId; }

protected:
    void OnFirstFrame() override;
    void OnFrame() override;

private:
    // Whether this collider counts at the screen point: the first there, or any with supportCheckMultiCol.
    bool Hit(glm::vec2 screen, bool firstOnly, bool logFirst);
    void Press();

    engine::Handle<engine::SpriteRenderer> m_spriteR;
    bool m_lookedUp = false;
    engine::Handle<engine::Collider2D> m_col;
    bool m_isDown = false;
    double m_touchTimeDelta = 0.0;
    int m_fingerId = -1;
};

}  // namespace lumo
