// Tweens: timed changes of one value of an engine object (an image's fill, a
// canvas group's or graphic's alpha, a transform's position, angles or scale), stepped once
// per frame on scaled game time by the "[Tweens]" service.
//
// A tween waits its delay, takes the value it starts from, moves it along its
// ease (OutQuad unless set) and completes at its end, calling its completion
// once. Tweens step in the order they were started. A killed tween never completes, and neither does one whose target was
// destroyed. A tween of zero length without delay writes its end value at once,
// when it is made, and completes at the next step. Completion handlers that
// throw are logged.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/EngineObject.h"
#include "engine/core/SingletonService.h"

namespace lumo::engine {

class Image;
class Graphic;
class CanvasGroup;
class Transform;

enum class Ease {
    Linear = 0,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
};
// The eased fraction for t in 0..1 (0 and 1 map to themselves).
float Evaluate(Ease ease, float t);
inline constexpr Ease kDefaultEase = Ease::OutQuad;

struct TweenState;

// A handle on a running tween; copies share it. Setters chain and may be called
// until the tween has begun moving.
class Tween {
public:
    Tween() = default;
    explicit Tween(std::shared_ptr<TweenState> s) : m_state(std::move(s)) {}

    Tween& SetDelay(float seconds);
    Tween& SetEase(Ease ease);
    Tween& OnComplete(std::function<void()> onComplete);
    // Stops it; `complete` first jumps to the end value and calls the completion.
    void Kill(bool complete = false);
    // Not yet completed or killed.
    bool IsActive() const;
    float Duration() const;

private:
    std::shared_ptr<TweenState> m_state;
};

class TweenManager : public SingletonService<TweenManager> {
public:
    static constexpr const char* kServiceName = "Tweens";

    // A tween of `target` over `duration` seconds: `begin` runs when the delay is
    // over (to take the start value), `apply` with the eased fraction each step.
    Tween Start(const EngineObject* target, float duration, std::function<void()> begin,
                std::function<void(float)> apply);
    // Kills every tween of `target`; with `complete`, each jumps to its end and
    // completes. Returns how many were killed.
    int Kill(const EngineObject* target, bool complete = false);
    int ActiveCount() const;
    // Steps every tween by `dt` scaled seconds (the frame hook does it each frame).
    void Step(float dt);

protected:
    void OnServiceCreated() override;
    void OnServiceDestroyed() override;

private:
    std::vector<std::shared_ptr<TweenState>> m_tweens;
    int m_hook = 0;
};

// Shortcuts, each on the "[Tweens]" service of the current world.
Tween DOFillAmount(Image* image, float to, float duration);
Tween DOFade(CanvasGroup* group, float to, float duration);
Tween DOFade(Graphic* graphic, float to, float duration);
Tween DOLocalMove(Transform* transform, glm::vec3 to, float duration);
Tween DOLocalMoveX(Transform* transform, float to, float duration);
Tween DOScale(Transform* transform, glm::vec3 to, float duration);
// Local Euler angles (degrees), moved angle by angle from where they are.
Tween DOLocalRotate(Transform* transform, glm::vec3 toEuler, float duration);
// World position.
Tween DOMove(Transform* transform, glm::vec3 to, float duration);
// Kills the target's tweens; nothing when no tween service exists.
int DOKill(const EngineObject* target, bool complete = false);

// Declares Tween, Tweens and Ease for scripts.
void DeclareTweenClasses();

}  // namespace lumo::engine
