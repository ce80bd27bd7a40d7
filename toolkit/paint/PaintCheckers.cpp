/*
 * Measures how much of a picture has been painted by keeping a list of check points and taking
 * away those the brush passes. SetDataByTexture samples a texture on a grid tied to the brush size
 * and stores the points in a record the checker owns; ReadCheckRecord fills the same kind of list
 * from JSON. Reset then loads the record into the working list and derives m_lerpSize from the
 * painter's pen, so it must run before strokes can remove points. Strokes go from Drawing through
 * Stroke and Cover to RemoveNear, and Progress compares what is left with the count taken at
 * reset.
 */
#include "toolkit/paint/PaintCheckers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "toolkit/paint/LumoPaint3D.h"
#include "toolkit/paint/LumoRenderTexturePainter.h"

namespace lumo {

using engine::Log;

namespace {

// The shortest text that reads back as the same float.
std::string FloatText(float v) {
    char buf[32];
    // Nine significant digits are enough to restore any finite float, so the loop ends there at
    // the latest. NaN never compares equal and simply leaves with the last text.
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(v));
        if (std::strtof(buf, nullptr) == v) break;
    }
    return buf;
}

std::string VectorText(glm::vec2 v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f)", static_cast<double>(v.x), static_cast<double>(v.y));
    return buf;
}

// A quarter of the brush, at least one pixel.
int GridStep(int penSide, float brushScale) {
    // A pen 64 pixels wide at scale 0.5 gives a step of 8.
    const float step = static_cast<float>(penSide) * brushScale * 0.25f;
    // Written as a negated comparison so that NaN also ends up as 1; callers divide by the step
    // and must not get 0.
    if (!(step >= 1.0f)) return 1;
    return step > 1e6f ? 1000000 : static_cast<int>(step);
}

}  // namespace

// Both outputs are assigned only after the whole record has been accepted, so a failure leaves the
// caller's data as it was and sets only reason. A missing gridSize is allowed and yields (0, 0).
bool ReadCheckRecord(std::string_view json, glm::vec2& gridSize, std::vector<glm::vec2>& points, std::string& reason) {
    // With exceptions turned off, malformed text gives a discarded value, which fails the
    // is_object test below.
    const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
    auto pair = [](const nlohmann::json& v, glm::vec2& out) {
        if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
        out = glm::vec2(v[0].get<float>(), v[1].get<float>());
        return std::isfinite(out.x) && std::isfinite(out.y);
    };
    if (!j.is_object() || !j.contains("checkPoints") || !j["checkPoints"].is_array()) {
        reason = "a check record needs a \"checkPoints\" array";
        return false;
    }
    glm::vec2 grid(0.0f);
    if (j.contains("gridSize") && !pair(j["gridSize"], grid)) {
        reason = "\"gridSize\" must be [x, y]";
        return false;
    }
    std::vector<glm::vec2> list;
    list.reserve(j["checkPoints"].size());
    for (const auto& p : j["checkPoints"]) {
        glm::vec2 v;
        if (!pair(p, v)) {
            reason = "check point " + std::to_string(list.size()) + " must be [x, y]";
            return false;
        }
        list.push_back(v);
    }
    gridSize = grid;
    points = std::move(list);
    return true;
}

// Appends to outPutPos starting at the count held in indexs[0] and writes the new count back
// there. The list is never grown; its size is the limit.
void JobCheckTextureData::Execute() {
    // Only grid nodes can yield a point, so the pass reads those pixels alone, in
    // byte order from pixel 0; the points and the final row, col and pixelCount
    // are those of a walk over every pixel.
    const size_t pixels = bytes.size() / 4;
    const size_t capacity = outPutPos.size();
    int n = indexs.empty() ? 0 : indexs[0];
    // A zero step would keep the loops from advancing, and a zero width would divide by zero at
    // the end.
    if (width <= 0 || gx <= 0 || gy <= 0) return;
    const size_t w = static_cast<size_t>(width);
    const size_t alphaAt = argb32 ? 0 : 3;
    for (size_t r = 0; r * w < pixels; r += static_cast<size_t>(gy))
        for (size_t c = 0; c < w && r * w + c < pixels; c += static_cast<size_t>(gx)) {
            // This leaves only the inner loop, but n can't shrink, so every later row stops here
            // at once too.
            if (static_cast<size_t>(n) >= capacity) break;
            const uint8_t alpha = bytes[(r * w + c) * 4 + alphaAt];
            if (alpha > minAlpha || fullTexcoord) {
                // Rows are flipped: row 0 becomes y = height, and row 10 of a 100 pixel high
                // texture becomes 90.
                outPutPos[static_cast<size_t>(n)] = glm::vec2(static_cast<float>(c), static_cast<float>(height - static_cast<int>(r)));
                ++n;
            }
        }
    // Ten pixels at width 4 end with row 2 and col 2.
    row = static_cast<int>(pixels / w);
    col = pixelCount = static_cast<int>(pixels % w);
    if (!indexs.empty()) indexs[0] = n;
}

// ---- shared

std::vector<glm::vec2>& CheckerBase::Points() {
    // A record whose list this checker covers may have been destroyed.
    if (m_points != &m_own && !m_record) {
        m_points = &m_own;
        m_own.clear();
    }
    return *m_points;
}

// With canResetData the checker works on a copy and the record stays whole for the next reset.
// Otherwise strokes erase from the record's own list, and a later reset counts only what remains
// there. A null list changes nothing.
void CheckerBase::ResetLists(std::vector<glm::vec2>* recordPoints, const engine::EngineObject* record) {
    if (recordPoints) {
        m_totalCount = static_cast<int>(recordPoints->size());
        if (canResetData) {
            m_own = *recordPoints;
            m_points = &m_own;
            m_record.Reset();
        } else {
            m_points = recordPoints;
            m_record = record;
        }
        m_removePoints.clear();
    }
}

// With 200 points at reset and 50 left, the result is 0.75. An empty record reports 0 and avoids
// the division.
float CheckerBase::Progress() const {
    if (m_totalCount <= 0) return 0.0f;
    return 1.0f - static_cast<float>(Points().size()) / static_cast<float>(m_totalCount);
}

// Compacts the survivors in place, keeping their order, and returns how many were dropped. Since
// into is appended to during the walk, it must be a different vector from from. A NaN position
// matches nothing, because the comparison is then false.
int CheckerBase::RemoveNear(std::vector<glm::vec2>& from, glm::vec2 p, float radius, std::vector<glm::vec2>* into) {
    int removed = 0;
    auto keep = from.begin();
    for (auto it = from.begin(); it != from.end(); ++it) {
        if (glm::distance(*it, p) < radius) {
            if (into) into->push_back(*it);
            ++removed;
        } else {
            *keep++ = *it;
        }
    }
    from.erase(keep, from.end());
    return removed;
}

void CheckerBase::Cover(glm::vec2 a, glm::vec2 b, float radiusScale, bool tenPixelRule) {
    const float d = glm::distance(a, b);
    // The negated test stops both a zero length, which would divide by zero below, and NaN. An
    // infinite length would never let the loop finish.
    if (!(d > 0.0f) || (tenPixelRule && d >= 10.0f) || !std::isfinite(d)) return;
    const float s = std::min(m_lerpSize.x, m_lerpSize.y);
    if (!(s > 0.0f)) return;
    std::vector<glm::vec2>& points = Points();
    // From (0, 0) to (1, 0) with s = 0.4 the circles sit at 0, 0.4 and 0.8. The end point itself
    // is left to the next segment, which starts there.
    for (float t = 0.0f; t < d; t += s) RemoveNear(points, a + (b - a) * (t / d), s * radiusScale, nullptr);
}

void CheckerBase::Stroke(glm::vec2 p, float radiusScale, bool tenPixelRule) {
    const glm::vec3 cur(p, 0.0f);
    // The first call of a stroke starts and ends at the same point, so Cover returns without
    // removing anything; coverage begins with the first movement.
    if (!m_isDown) {
        m_prevMousePosition = cur;
        m_isDown = true;
    }
    Cover(glm::vec2(m_prevMousePosition), p, radiusScale, tenPixelRule);
    // Moved on even when Cover skipped the segment, so a long jump stays uncovered and the next
    // segment starts from the new position.
    m_prevMousePosition = cur;
}

// ---- scribble checker

void LumoPaintCompleteChecker::OnFirstFrame() {
    // The painter has to be found before Reset, which reads its pen to set m_lerpSize.
    m_painter = Object()->GetComponent<LumoRenderTexturePainter>();
    Reset();
}

void LumoPaintCompleteChecker::Reset() {
    if (ScribbleCheckData* d = checkData.Get()) ResetLists(&d->checkPoints, d);
    LumoRenderTexturePainter* p = m_painter.Get();
    if (!p || !p->penTex) return;
    // Half the brush size in the 0.01 units per pixel that SetDataByTexture uses for its points: a
    // 64 pixel pen at scale 1 gives 0.32.
    m_lerpSize = glm::vec2(p->brushScale * p->penTex->Width() * 0.005f, p->brushScale * p->penTex->Height() * 0.005f);
}

void LumoPaintCompleteChecker::SetDataByTexture(Texture2D* texture, Texture2D* penTexture, float brushScale, int minAlpha) {
    if (!texture || !penTexture) return;
    const int gx = GridStep(penTexture->Width(), brushScale), gy = GridStep(penTexture->Height(), brushScale);
    m_made = std::make_unique<ScribbleCheckData>();
    m_made->gridSize = glm::vec2(static_cast<float>(gx), static_cast<float>(gy));
    // m_made keeps the record alive; replacing it above destroyed the previous one, so checkData
    // must be pointed at the new one before Reset reads it.
    checkData = m_made.get();
    const int w = texture->Width(), h = texture->Height();
    const int alphaAt = texture->Format() == engine::TextureFormat::ARGB32 ? 0 : 3;
    const uint8_t limit = static_cast<uint8_t>(std::clamp(minAlpha, 0, 255));
    const std::vector<uint8_t>& bytes = texture->Pixels();
    for (size_t k = 0; k * 4 < bytes.size(); ++k) {
        const int x = static_cast<int>(k % static_cast<size_t>(w)), y = static_cast<int>(k / static_cast<size_t>(w));
        // Alpha must exceed the limit, so a minAlpha of 255 or more yields no points.
        if (bytes[k * 4 + alphaAt] > limit && x % gx == 0 && y % gy == 0)
            m_made->checkPoints.emplace_back((x - w / 2) * 0.01f, (y - h / 2) * 0.01f);
    }
    Reset();
}

glm::vec2 LumoPaintCompleteChecker::TouchPoint(glm::vec3 screenPos, Camera* camera) const {
    if (!camera) camera = Camera::Main();
    // NaN stands for no position. Distance tests against it fail, so ClickDraw and CheckPosValid
    // then find nothing.
    if (!camera) return glm::vec2(NAN);
    const glm::vec3 world = camera->ScreenToWorldPoint(screenPos);
    const glm::vec4 l = glm::inverse(GetTransform()->WorldMatrix()) * glm::vec4(world, 1.0f);
    return glm::vec2(l.x, l.y);
}

// Moves points between the remaining and the removed list, so a reverse click lowers Progress
// again. Points taken by Drawing are not kept in m_removePoints and can't be brought back this
// way.
void LumoPaintCompleteChecker::ClickDraw(glm::vec3 screenPos, Camera* camera, bool isReverse) {
    const glm::vec2 p = TouchPoint(screenPos, camera);
    const float r = std::min(m_lerpSize.x, m_lerpSize.y) * 0.75f;
    if (isReverse) RemoveNear(m_removePoints, p, r, &Points());
    else RemoveNear(Points(), p, r, &m_removePoints);
}

// Uses the same radius and list choice as ClickDraw but changes neither list, so it tells whether
// such a click would move a point.
bool LumoPaintCompleteChecker::CheckPosValid(glm::vec3 screenPos, Camera* camera, bool isReverse) {
    const glm::vec2 p = TouchPoint(screenPos, camera);
    const float r = std::min(m_lerpSize.x, m_lerpSize.y) * 0.75f;
    for (const glm::vec2& q : isReverse ? m_removePoints : Points())
        if (glm::distance(q, p) < r) return true;
    return false;
}

void LumoPaintCompleteChecker::Drawing(glm::vec3 screenPos, Camera* camera) {
    const glm::vec2 p = TouchPoint(screenPos, camera);
    // A NaN stored as the previous position would also lose the segment after this one.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    Stroke(p, 0.75f, false);
}

// ---- progress checker

void LumoPainterProgressChecker::OnFirstFrame() { m_painter = Object()->GetComponent<LumoPaint3D>(); }

void LumoPainterProgressChecker::Reset() {
    if (PainterCheckData* d = checkData.Get()) ResetLists(&d->checkPoints, d);
    LumoPaint3D* p = m_painter.Get();
    if (!p || !p->penTexture) {
        Log::Info("LerpSize Not Seting   line 258");
        return;
    }
    const float bs = p->brushScale;
    // Half the brush in texture pixels times uniformScale, as the points here are pixel positions:
    // a 64 pixel pen at brushScale 0.5 and uniformScale 1 gives 16.
    m_lerpSize = glm::vec2(bs * p->penTexture->Width() * uniformScale * 0.5f, bs * p->penTexture->Height() * uniformScale * 0.5f);
    Log::Info("LerpSize" + FloatText(m_lerpSize.x));
}

void LumoPainterProgressChecker::SetDataByTexture(Texture2D* texture, Texture2D* penTexture, float brushScale, int minAlpha,
                                                  bool fullTexcoord) {
    if (!texture || !penTexture) return;
    width = texture->Width();
    height = texture->Height();
    const int gx = GridStep(penTexture->Width(), brushScale), gy = GridStep(penTexture->Height(), brushScale);
    m_made = std::make_unique<PainterCheckData>();
    m_made->gridSize = glm::vec2(static_cast<float>(gx), static_cast<float>(gy));
    checkData = m_made.get();
    if (fullTexcoord) {
        const float across = static_cast<float>(width / gx);
        // A texture 1024 wide with a step of 16 gives 64 * 64 + 50 = 4146. Without fullTexcoord
        // the value already in the field is used.
        MaxPosCount = static_cast<int>(across * across) + 50;
    }
    Log::Info("GridSize" + VectorText(m_made->gridSize));
    Log::Info("Max Pos Count" + std::to_string(MaxPosCount));

    auto job = std::make_shared<JobCheckTextureData>();
    job->bytes = texture->Pixels();
    // The written capacity, mended: never below the grid's nodes with fullTexcoord,
    // MaxPosCount for brushes above 1, nothing for brushes of no size.
    long long capacity = 0;
    if (brushScale > 1.0f) capacity = MaxPosCount;
    else if (brushScale > 0.0f) capacity = static_cast<long long>(MaxPosCount) * static_cast<long long>(std::min(1.0f / brushScale, 1e6f));
    if (fullTexcoord && brushScale > 0.0f)
        capacity = std::max(capacity, static_cast<long long>((width + gx - 1) / gx) * ((height + gy - 1) / gy));
    // There can't be more points than pixels, which also bounds the allocation.
    capacity = std::clamp(capacity, 0LL, static_cast<long long>(width) * height);
    job->outPutPos.assign(static_cast<size_t>(capacity), glm::vec2(0.0f));
    job->argb32 = texture->Format() == engine::TextureFormat::ARGB32;
    job->width = width;
    job->height = height;
    job->gx = gx;
    job->gy = gy;
    job->minAlpha = static_cast<uint8_t>(std::clamp(minAlpha, 0, 255));
    job->fullTexcoord = fullTexcoord;
    // The lambda shares ownership of the job. The calling thread waits for it to finish, so the
    // results are read only once the worker is done.
    auto running = GetWorld().Workers().Run([job] { job->Execute(); });
    while (!running->Done()) std::this_thread::yield();
    const int n = job->indexs[0];
    m_made->checkPoints.assign(job->outPutPos.begin(), job->outPutPos.begin() + n);
    Log::Info("Job Index" + std::to_string(n));
    // A list filled exactly looks the same as one that ran out of room, so both warn.
    if (static_cast<size_t>(n) >= job->outPutPos.size()) Log::Warning("长度不够 需要增加" + std::to_string(n));
    Reset();
}

// The screen position is used directly as a point position and the camera is ignored. Moves of 10
// or more between calls are skipped.
void LumoPainterProgressChecker::Drawing(glm::vec3 screenPos, Camera*) { Stroke(glm::vec2(screenPos), 1000.0f, true); }

}  // namespace lumo
