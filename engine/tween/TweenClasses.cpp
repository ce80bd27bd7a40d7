/*
 * Exposes tweens to scripts. Small adapter functions check what a script passes, turn bad
 * arguments into exceptions and forward to the DO functions or the Tween handle.
 * DeclareTweenClasses registers them under two names: Tween for the handle with its chainable
 * methods and Ease values, and Tweens for the functions that start or kill tweens.
 */
#include "engine/lua/ClassDecl.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"

namespace lumo::engine {
namespace {

// An empty type that only gives the static functions a class to be declared on.
struct TweensApi {};

// Returns a copy of the handle, and copies share one state, so a chained call in a script still
// acts on the same tween.
Tween TwDelay(Tween* t, float s) { return t->SetDelay(s); }
Tween TwEase(Tween* t, int e) {
    // Scripts pass eases as plain integers: 9 is accepted, 10 throws. The bound relies on
    // InOutSine being the last enumerator.
    if (e < 0 || e > static_cast<int>(Ease::InOutSine)) throw std::runtime_error("no ease " + std::to_string(e));
    return t->SetEase(static_cast<Ease>(e));
}
Tween TwComplete(Tween* t, std::function<void()> fn) { return t->OnComplete(std::move(fn)); }
// Leaving the argument out means false: stop where it is, without the completion.
void TwKill(Tween* t, std::optional<bool> complete) { t->Kill(complete.value_or(false)); }
bool TwActive(Tween* t) { return t->IsActive(); }

Tween FillAmount(Image* i, float to, float d) {
    // DOFillAmount would return an empty tween for null, so the check makes the mistake visible
    // instead. The transform functions below do the same.
    if (!i) throw std::runtime_error("FillAmount needs an Image");
    return DOFillAmount(i, to, d);
}
Tween Fade(Component* c, float to, float d) {
    // A dynamic_cast of null yields null, so a missing component fails both tests and ends at the
    // throw.
    if (auto* g = dynamic_cast<CanvasGroup*>(c)) return DOFade(g, to, d);
    if (auto* g = dynamic_cast<Graphic*>(c)) return DOFade(g, to, d);
    throw std::runtime_error("Fade needs a CanvasGroup or a Graphic");
}
Tween LocalMove(Transform* t, glm::vec3 to, float d) {
    if (!t) throw std::runtime_error("LocalMove needs a Transform");
    return DOLocalMove(t, to, d);
}
Tween Scale(Transform* t, glm::vec3 to, float d) {
    if (!t) throw std::runtime_error("Scale needs a Transform");
    return DOScale(t, to, d);
}
Tween LocalRotate(Transform* t, glm::vec3 to, float d) {
    if (!t) throw std::runtime_error("LocalRotate needs a Transform");
    return DOLocalRotate(t, to, d);
}
Tween Move(Transform* t, glm::vec3 to, float d) {
    if (!t) throw std::runtime_error("Move needs a Transform");
    return DOMove(t, to, d);
}
// A null component kills nothing and returns 0.
int KillOf(Component* c, std::optional<bool> complete) { return DOKill(c, complete.value_or(false)); }

}  // namespace

void DeclareTweenClasses() {
    Declare<Tween>("Tween", "A running tween: chain SetDelay, SetEase and OnComplete after starting it.", [](ClassDecl<Tween>& d) {
        // These numbers must match the order of the Ease enum, since TwEase casts them straight
        // back. A new ease needs an entry here, an enumerator, a case in Evaluate and, if it comes
        // last, a new bound in TwEase.
        d.Enum("Ease", {{"Linear", 0}, {"InQuad", 1}, {"OutQuad", 2}, {"InOutQuad", 3}, {"InCubic", 4}, {"OutCubic", 5},
                        {"InOutCubic", 6}, {"InSine", 7}, {"OutSine", 8}, {"InOutSine", 9}}, "Easing curves.")
            .Method<&TwDelay>("SetDelay", "Waits that many seconds before starting; the tween.")
            .Method<&TwEase>("SetEase", "Uses an Ease value; the tween.")
            .Method<&TwComplete>("OnComplete", "Calls the function when the tween ends by itself; the tween.")
            .Method<&TwKill>("Kill", "Stops the tween; true jumps to its end and calls its completion.")
            .Method<&TwActive>("IsActive", "Whether the tween still runs.");
    });
    // Only static functions are declared here; those that start a tween return a Tween, so a
    // script can chain the methods declared above.
    Declare<TweensApi>("Tweens", "Starts tweens on UI elements and transforms.", [](ClassDecl<TweensApi>& d) {
        d.Static<&FillAmount>("FillAmount", "(image, to, seconds): tweens an Image's fillAmount.")
            .Static<&Fade>("Fade", "(canvasGroup or graphic, to, seconds): tweens its alpha.")
            .Static<&LocalMove>("LocalMove", "(transform, to, seconds): tweens its local position.")
            .Static<&Scale>("Scale", "(transform, to, seconds): tweens its local scale.")
            .Static<&LocalRotate>("LocalRotate", "(transform, toEulerDegrees, seconds): tweens its local angles.")
            .Static<&Move>("Move", "(transform, to, seconds): tweens its world position.")
            .Static<&KillOf>("Kill", "Stops every tween of the target (true completes them); how many were stopped.");
    });
}

}  // namespace lumo::engine
