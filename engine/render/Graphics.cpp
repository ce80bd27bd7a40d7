/*
 * Holds the drawing state of immediate mode and turns each call into quads or triangles for the
 * rasteriser. Vertices are transformed as they arrive, collected between Begin and End, and drawn
 * by End with the pass set at that time. Texture draws skip that buffer: they build their corners
 * from the current matrices and take their material as an argument. Blit ignores matrices and
 * active target altogether, and ReadPixels copies from the active target back into a texture.
 */
#include "engine/render/Graphics.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/bundles/Material.h"
#include "engine/bundles/Texture2D.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sampler.h"

namespace lumo::engine {
namespace {

// The target and the pass are handles, not raw pointers, so they are looked up again at each draw;
// a null target ends the draw early.
struct Context {
    Handle<RenderTexture> active;
    glm::mat4 projection{1.0f};
    glm::mat4 modelView{1.0f};
    std::vector<std::pair<glm::mat4, glm::mat4>> stack;
    Handle<Material> pass;
    bool inBegin = false;
    Primitive mode = Primitive::Triangles;
    std::vector<RasterVertex> vertices;
    glm::vec2 uv{0.0f};
    glm::vec4 color{1.0f};
    // Set by a Color call between Begin and End; it makes the whole primitive use vertex colours
    // in place of the material's colour.
    bool colorGiven = false;
};

Context& Ctx() {
    static Context c;
    return c;
}

RasterVertex Corner(const glm::mat4& m, float x, float y, float u, float v) {
    RasterVertex r;
    r.clip = m * glm::vec4(x, y, 0.0f, 1.0f);
    r.uv = glm::vec2(u, v);
    return r;
}

// Same-size copy without a material: bytes straight across.
bool CopyExact(const Texture& source, RenderTexture& dest) {
    const TexelView s = source.View();
    if (s.Empty() || s.width != dest.Width() || s.height != dest.Height()) return false;
    uint8_t* d = dest.Data();
    const size_t n = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
    // Bytes already in red, green, blue, alpha order can be copied as one block. A texture copied
    // onto itself is skipped, since memcpy must not be given overlapping ranges.
    if (s.order.r == 0 && s.order.g == 1 && s.order.b == 2 && s.order.a == 3) {
        if (d != s.data) std::memcpy(d, s.data, n * 4);
        return true;
    }
    // Other orders are rearranged texel by texel: with r = 2, g = 1, b = 0, a = 3 the bytes 10 20
    // 30 40 become 30 20 10 40.
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = s.data + i * 4;
        uint8_t px[4] = {p[s.order.r], p[s.order.g], p[s.order.b], p[s.order.a]};
        std::memcpy(d + i * 4, px, 4);
    }
    return true;
}

}  // namespace

RenderTexture* Graphics::Active() { return Ctx().active.Get(); }
void Graphics::SetActive(RenderTexture* target) { Ctx().active = target; }

void Graphics::Clear(bool clearDepth, bool clearColor, engine::Color color, float depth) {
    RenderTexture* t = Active();
    if (!t) return;
    const uint8_t rgba[4] = {ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
    t->Clear(clearDepth, clearColor, rgba, depth);
}

void Graphics::PushMatrix() { Ctx().stack.emplace_back(Ctx().projection, Ctx().modelView); }
void Graphics::PopMatrix() {
    Context& c = Ctx();
    // A pop without a matching push leaves both matrices as they are.
    if (c.stack.empty()) return;
    c.projection = c.stack.back().first;
    c.modelView = c.stack.back().second;
    c.stack.pop_back();
}

void Graphics::LoadPixelMatrix(float left, float right, float bottom, float top) {
    Context& c = Ctx();
    // Equal edges would make glm::ortho divide by zero, so the earlier matrices stay in force.
    if (left == right || bottom == top) return;
    c.projection = glm::ortho(left, right, bottom, top, -1.0f, 1.0f);
    c.modelView = glm::mat4(1.0f);
}

void Graphics::LoadPixelMatrix() {
    RenderTexture* t = Active();
    if (!t) return;
    LoadPixelMatrix(0.0f, static_cast<float>(t->Width()), 0.0f, static_cast<float>(t->Height()));
}

void Graphics::LoadIdentity() { Ctx().modelView = glm::mat4(1.0f); }
void Graphics::LoadProjectionMatrix(const glm::mat4& projection) { Ctx().projection = projection; }
// Multiplied on the right: the matrix given last is the first to act on a vertex.
void Graphics::MultMatrix(const glm::mat4& modelView) { Ctx().modelView = Ctx().modelView * modelView; }
glm::mat4 Graphics::Projection() { return Ctx().projection; }
glm::mat4 Graphics::ModelView() { return Ctx().modelView; }

void Graphics::SetPass(Material* material) { Ctx().pass = material; }

void Graphics::Begin(Primitive mode) {
    Context& c = Ctx();
    c.inBegin = true;
    c.mode = mode;
    // Leftovers of a primitive that was never ended are dropped. The texture coordinate and colour
    // values carry over from before, but the colour counts only once Color is called inside the
    // new primitive.
    c.vertices.clear();
    c.colorGiven = false;
}

void Graphics::TexCoord(float u, float v) { Ctx().uv = glm::vec2(u, v); }

void Graphics::Color(engine::Color col) {
    Context& c = Ctx();
    c.color = glm::vec4(col.r, col.g, col.b, col.a);
    if (c.inBegin) c.colorGiven = true;
}

void Graphics::Vertex(glm::vec3 position) {
    Context& c = Ctx();
    if (!c.inBegin) return;
    RasterVertex v;
    // Transformed here and not in End, so matrix changes between two vertices affect only the
    // later ones. A vertex given before the first Color call of its primitive carries the colour
    // left from earlier.
    v.clip = c.projection * c.modelView * glm::vec4(position, 1.0f);
    v.uv = c.uv;
    v.color = c.color;
    c.vertices.push_back(v);
}

void Graphics::End() {
    Context& c = Ctx();
    if (!c.inBegin) return;
    // Cleared before the target is checked, so a primitive without a target is still closed.
    c.inBegin = false;
    RenderTexture* target = Active();
    if (!target) return;
    const RasterTarget t = TargetOf(target);
    const Program p = Program::From(c.pass.Get(), nullptr, c.colorGiven);
    const RasterState s;
    const auto& v = c.vertices;
    switch (c.mode) {
        case Primitive::Triangles:
            // Vertices that do not fill a primitive are ignored: seven make two triangles and the
            // last is dropped.
            for (size_t i = 0; i + 2 < v.size(); i += 3) DrawTriangle(t, p, s, v[i], v[i + 1], v[i + 2]);
            break;
        case Primitive::TriangleStrip:
            // Every vertex from the third on closes a triangle with the two before it. The winding
            // alternates along the strip, which does no harm as long as this state does not cull.
            for (size_t i = 0; i + 2 < v.size(); ++i) DrawTriangle(t, p, s, v[i], v[i + 1], v[i + 2]);
            break;
        case Primitive::Quads:
            for (size_t i = 0; i + 3 < v.size(); i += 4) DrawQuad(t, p, s, v[i], v[i + 1], v[i + 2], v[i + 3]);
            break;
    }
}

void Graphics::DrawTexture(const Rect& r, Texture* texture, Material* material) {
    RenderTexture* target = Active();
    if (!target) return;
    const glm::mat4 m = Ctx().projection * Ctx().modelView;
    // The false turns vertex colours off: the material's colour applies here, whatever Color was
    // last given. The material of SetPass is not used either.
    const Program p = Program::From(material, texture, false);
    DrawQuad(TargetOf(target), p, RasterState{}, Corner(m, r.x, r.y, 0, 1), Corner(m, r.xMax(), r.y, 1, 1),
             Corner(m, r.xMax(), r.yMax(), 1, 0), Corner(m, r.x, r.yMax(), 0, 0));
}

void Graphics::DrawTextures(const std::vector<Rect>& rects, Texture* texture, Material* material) {
    RenderTexture* target = Active();
    if (!target || rects.empty()) return;
    const glm::mat4 m = Ctx().projection * Ctx().modelView;
    const Program p = Program::From(material, texture, false);
    // Kept from call to call so that its memory is reused. Each rectangle adds four corners in the
    // order DrawTexture passes them, which DrawQuads relies on.
    thread_local std::vector<RasterVertex> corners;
    corners.clear();
    for (const Rect& r : rects) {
        corners.push_back(Corner(m, r.x, r.y, 0, 1));
        corners.push_back(Corner(m, r.xMax(), r.y, 1, 1));
        corners.push_back(Corner(m, r.xMax(), r.yMax(), 1, 0));
        corners.push_back(Corner(m, r.x, r.yMax(), 0, 0));
    }
    DrawQuads(TargetOf(target), p, RasterState{}, corners.data(), rects.size());
}

void Graphics::Blit(Texture* source, RenderTexture* dest, Material* material) {
    if (!dest) return;
    // CopyExact declines when the source is empty or the sizes differ; the draw below then
    // stretches the source over the target.
    if (!material && source && CopyExact(*source, *dest)) return;
    // Drawing a texture into itself reads a copy taken before.
    std::unique_ptr<Texture2D> copy;
    if (source == dest) {
        copy = std::make_unique<Texture2D>("blit", dest->Width(), dest->Height(), dest->Pixels());
        // The copy has to be sampled as the original would be, so its filter goes along.
        copy->filterMode = dest->filterMode;
        source = copy.get();
    }
    const Program p = material ? Program::From(material, source, false) : Program::Copy(source);
    const glm::mat4 id(1.0f);
    // With an identity matrix the corners at -1 and 1 span the whole target. Here v = 0 is at the
    // bottom, so the picture keeps its row order, unlike in DrawTexture.
    DrawQuad(TargetOf(dest), p, RasterState{}, Corner(id, -1, -1, 0, 0), Corner(id, 1, -1, 1, 0),
             Corner(id, 1, 1, 1, 1), Corner(id, -1, 1, 0, 1));
}

bool Graphics::ReadPixels(Texture2D& dest, int x, int y, int width, int height, int dx, int dy) {
    RenderTexture* src = Active();
    if (!src) return false;
    const uint8_t* s = src->Data();
    const ChannelOrder o = OrderOf(dest.Format());
    std::vector<uint8_t>& d = dest.MutablePixels();
    for (int j = 0; j < height; ++j) {
        const int sy = y + j, ty = dy + j;
        // Clipping is done row by row and pixel by pixel, which keeps the offsets right on both
        // sides. With x = -2, width 5 and dx = 0, the first two columns are skipped and source
        // columns 0 to 2 land in columns 2 to 4.
        if (sy < 0 || sy >= src->Height() || ty < 0 || ty >= dest.Height()) continue;
        for (int i = 0; i < width; ++i) {
            const int sx = x + i, tx = dx + i;
            if (sx < 0 || sx >= src->Width() || tx < 0 || tx >= dest.Width()) continue;
            const uint8_t* p = s + (static_cast<size_t>(sy) * src->Width() + sx) * 4;
            uint8_t* q = d.data() + (static_cast<size_t>(ty) * dest.Width() + tx) * 4;
            q[o.r] = p[0], q[o.g] = p[1], q[o.b] = p[2], q[o.a] = p[3];
        }
    }
    return true;
}

RasterTarget Graphics::TargetOf(RenderTexture* texture) {
    if (!texture) return {};
    uint8_t* color = texture->Data();
    // Without depth bits the pointer is null, which the triangle code takes as no depth test and
    // no depth write. The result points into the texture's own memory, so it must not outlive the
    // texture.
    float* depth = texture->DepthBits() ? texture->Depth().data() : nullptr;
    return RasterTarget{color, depth, texture->Width(), texture->Height()};
}

void Graphics::Reset() {
    Context& c = Ctx();
    // Assigning a fresh context also puts the matrices back to identity and abandons an open
    // primitive.
    c = Context{};
}

}  // namespace lumo::engine
