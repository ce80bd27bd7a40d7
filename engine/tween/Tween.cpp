/*
 * Moves values of engine objects over time. The DO functions build a getter and setter pair
 * through Shortcut, and TweenManager::Start wraps them in a TweenState shared by the manager and
 * the returned handles. A hook before each update calls Step, which counts time, takes the start
 * value once the delay is over, applies the eased fraction and completes tweens at their end.
 * Callbacks may start or kill tweens at any point, so loops that run them walk a copy of the list
 * and test the done flag.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/core/Log.h"
#include <glm/gtc/quaternion.hpp>
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Graphic.h"

namespace lumo::engine {

// The state behind each Tween handle. A handle can outlive the manager's reference, and done then
// tells it that nothing is left to do.
struct TweenState {
    Handle<EngineObject> target;
    float duration = 0.0f;
    float delay = 0.0f;
    // Counts from the start and includes the delay, so progress is (elapsed - delay) / duration.
    float elapsed = 0.0f;
    Ease ease = kDefaultEase;
    bool begun = false;
    bool done = false;    // completed or killed
    bool atEnd = false;   // the end value is written; completes at the next step
    std::function<void()> begin;
    std::function<void(float)> apply;
    std::function<void()> onComplete;
};

namespace {

constexpr float kPi = 3.14159265358979f;

// Marks the tween done and moves the handler out before calling it, so a handler that kills its
// own tween finds it finished and cannot trigger a second completion.
void Complete(TweenState& s) {
    s.done = true;
    auto cb = std::move(s.onComplete);
    s.onComplete = nullptr;
    if (!cb) return;
    try {
        cb();
    } catch (const std::exception& e) {
        Log::Exception(std::string("tween completion: ") + e.what());
    }
}

void JumpToEnd(TweenState& s) {
    if (!s.target) return;
    // The start value must be taken even here, because apply computes the end from it.
    if (!s.begun && s.begin) s.begin();
    s.begun = true;
    if (s.apply) s.apply(1.0f);
}

}  // namespace

float Evaluate(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2.0f - t);
    case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: {
        float u = 1.0f - t;
        return 1.0f - u * u * u;
    }
    case Ease::InOutCubic: {
        float u = 1.0f - t;
        return t < 0.5f ? 4.0f * t * t * t : 1.0f - 4.0f * u * u * u;
    }
    case Ease::InSine: return 1.0f - std::cos(t * kPi / 2.0f);
    case Ease::OutSine: return std::sin(t * kPi / 2.0f);
    case Ease::InOutSine: return 0.5f * (1.0f - std::cos(t * kPi));
    }
    // Reached for a value outside the enum, which then behaves as Linear.
    return t;
}

Tween& Tween::SetDelay(float seconds) {
    // Ignored once the tween has begun. A negative or non-finite delay becomes 0.
    if (m_state && !m_state->begun) m_state->delay = std::isfinite(seconds) ? std::max(0.0f, seconds) : 0.0f;
    return *this;
}

Tween& Tween::SetEase(Ease ease) {
    // Step reads the ease afresh each time, so a change during the run takes effect at the next
    // step.
    if (m_state) m_state->ease = ease;
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> onComplete) {
    // Replaces any earlier handler; once the tween is done the new one is ignored.
    if (m_state && !m_state->done) m_state->onComplete = std::move(onComplete);
    return *this;
}

// Only marks the state; the manager removes it from its list at the end of its next Step. A plain
// kill drops the handler uncalled.
void Tween::Kill(bool complete) {
    if (!m_state || m_state->done) return;
    if (complete) {
        JumpToEnd(*m_state);
        Complete(*m_state);
    }
    m_state->done = true;
    m_state->onComplete = nullptr;
}

bool Tween::IsActive() const { return m_state && !m_state->done; }
float Tween::Duration() const { return m_state ? m_state->duration : 0.0f; }

void TweenManager::OnServiceCreated() {
    // Uses the scaled delta, so tweens stand still while that is zero.
    m_hook = GetWorld().AddFrameHook(FramePoint::BeforeUpdate,
                                     [this] { Step(static_cast<float>(GetWorld().GetTime().deltaTime)); });
}

void TweenManager::OnServiceDestroyed() {
    if (m_hook) GetWorld().RemoveFrameHook(m_hook);
    m_hook = 0;
    // Handles held elsewhere then report inactive. No completion is called.
    for (auto& t : m_tweens) t->done = true;
    m_tweens.clear();
}

Tween TweenManager::Start(const EngineObject* target, float duration, std::function<void()> begin,
                          std::function<void(float)> apply) {
    auto s = std::make_shared<TweenState>();
    s->target = Handle<EngineObject>(target);
    s->duration = std::isfinite(duration) ? std::max(0.0f, duration) : 0.0f;
    s->begin = std::move(begin);
    s->apply = std::move(apply);
    // A null target gives a tween that is already done and never enters the list.
    if (!target) s->done = true;
    else m_tweens.push_back(s);
    if (!s->done && s->duration <= 0.0f) {
        JumpToEnd(*s);
        // Completion waits for the next Step, so the caller still has time to chain OnComplete on
        // the returned handle.
        s->atEnd = true;
    }
    return Tween(s);
}

int TweenManager::Kill(const EngineObject* target, bool complete) {
    int n = 0;
    // Completions may start new tweens, which grow m_tweens; the copy keeps this loop valid and
    // leaves the new ones alone.
    auto snapshot = m_tweens;
    for (auto& s : snapshot) {
        // A tween may have been finished by an earlier completion in this loop, and is then not
        // counted. A null target matches nothing.
        if (s->done || s->target.Get() != target || !target) continue;
        Tween(s).Kill(complete);
        ++n;
    }
    return n;
}

int TweenManager::ActiveCount() const {
    return static_cast<int>(std::count_if(m_tweens.begin(), m_tweens.end(), [](auto& s) { return !s->done; }));
}

void TweenManager::Step(float dt) {
    // A bad delta counts as 0, so elapsed never runs backwards or turns into NaN.
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    // Tweens made by a completion wait for the next step.
    auto snapshot = m_tweens;
    for (auto& s : snapshot) {
        if (s->done) continue;
        if (!s->target) {
            s->done = true;  // the target is gone: never completes
            continue;
        }
        if (s->atEnd) {
            Complete(*s);
            continue;
        }
        s->elapsed += dt;
        // The tolerance absorbs rounding in the summed steps. Time beyond the delay is kept: with
        // a delay of 0.5 and elapsed 0.6, the tween is already 0.1 seconds in.
        if (s->elapsed + 1e-6f < s->delay) continue;
        if (!s->begun) {
            s->begun = true;
            // Taken now rather than in Start, so the tween leaves from where the target is after
            // the delay.
            if (s->begin) s->begin();
        }
        // With a delay of 0.5, a duration of 2 and elapsed 1.5, p is 0.5; OutQuad makes it 0.75,
        // so a move from 0 to 10 stands at 7.5.
        float p = s->duration <= 0.0f ? 1.0f : std::clamp((s->elapsed - s->delay) / s->duration, 0.0f, 1.0f);
        // A run within rounding of the end is the end.
        if (s->duration > 0.0f && s->elapsed - s->delay >= s->duration - 1e-6f) p = 1.0f;
        // The end passes 1 itself and skips the ease, whose sine curves could be off by rounding.
        if (s->apply) s->apply(p >= 1.0f ? 1.0f : Evaluate(s->ease, p));
        // The apply call may have killed the tween, which then must not complete.
        if (p >= 1.0f && !s->done) Complete(*s);
    }
    // Removal waits until the callbacks are over and keeps the order in which tweens were started.
    m_tweens.erase(std::remove_if(m_tweens.begin(), m_tweens.end(), [](auto& s) { return s->done; }), m_tweens.end());
}

namespace {

TweenManager* Manager() {
    if (!World::Current()) return nullptr;
    return TweenManager::Instance();
}

// Builds begin and apply around a shared start value. The getter and setter hold raw pointers, so
// both lambdas test the handle first. Without a world or target the result is an empty Tween,
// whose setters do nothing.
template <class T, class Get, class Set>
Tween Shortcut(const EngineObject* target, T to, float duration, Get get, Set set) {
    TweenManager* m = Manager();
    if (!m || !target) return Tween();
    auto from = std::make_shared<T>(to);
    Handle<EngineObject> h(target);
    return m->Start(
        target, duration, [h, from, get] {
            if (h) *from = get();
        },
        [h, from, to, set](float e) {
            if (h) set(*from + (to - *from) * e);
        });
}

}  // namespace

Tween DOFillAmount(Image* image, float to, float duration) {
    return Shortcut<float>(image, to, duration, [image] { return image->FillAmount(); },
                           [image](float v) { image->SetFillAmount(v); });
}

Tween DOFade(CanvasGroup* group, float to, float duration) {
    return Shortcut<float>(group, to, duration, [group] { return group->alpha; }, [group](float v) { group->alpha = v; });
}

Tween DOFade(Graphic* graphic, float to, float duration) {
    return Shortcut<float>(graphic, to, duration, [graphic] { return graphic->color.a; },
                           [graphic](float v) { graphic->color.a = v; });
}

Tween DOLocalMove(Transform* t, glm::vec3 to, float duration) {
    return Shortcut<glm::vec3>(t, to, duration, [t] { return t->localPosition; }, [t](glm::vec3 v) { t->localPosition = v; });
}

Tween DOLocalMoveX(Transform* t, float to, float duration) {
    // Writes x alone, so y and z stay free for other changes.
    return Shortcut<float>(t, to, duration, [t] { return t->localPosition.x; }, [t](float v) { t->localPosition.x = v; });
}

Tween DOScale(Transform* t, glm::vec3 to, float duration) {
    return Shortcut<glm::vec3>(t, to, duration, [t] { return t->localScale; }, [t](glm::vec3 v) { t->localScale = v; });
}

Tween DOLocalRotate(Transform* t, glm::vec3 to, float duration) {
    // Each angle runs straight to its target with no shortest path: from 10 to 350 degrees it
    // turns through 340.
    return Shortcut<glm::vec3>(t, to, duration, [t] { return glm::degrees(glm::eulerAngles(t->localRotation)); },
                               [t](glm::vec3 v) { t->localRotation = glm::quat(glm::radians(v)); });
}

Tween DOMove(Transform* t, glm::vec3 to, float duration) {
    return Shortcut<glm::vec3>(t, to, duration, [t] { return t->Position(); }, [t](glm::vec3 v) { t->SetPosition(v); });
}

int DOKill(const EngineObject* target, bool complete) {
    if (!TweenManager::IsInited()) return 0;
    return TweenManager::Instance()->Kill(target, complete);
}

}  // namespace lumo::engine
