#include "engine/ui/UiTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include <glm/gtc/matrix_inverse.hpp>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"

namespace lumo::engine {
namespace {

// Depth first from `top`; `skip` says which nested canvases keep their subtree to themselves.
template <class Skip>
std::vector<Graphic*> Collect(Canvas& top, Skip&& skip) {
    std::vector<Graphic*> out;
    std::vector<Transform*> stack{top.GetTransform()};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        SceneObject* o = t->Object();
        if (!o->ActiveSelf() || o->DestroyPending()) continue;
        if (t != top.GetTransform())
            if (auto* c = o->GetComponent<Canvas>(); c && skip(*c)) continue;
        for (auto& c : o->Components())
            if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->Enabled()) out.push_back(g);
        for (int i = t->ChildCount() - 1; i >= 0; --i) stack.push_back(t->GetChild(i));
    }
    return out;
}

const Camera* CameraFor(Canvas* root, const Camera* given) {
    if (given) return given;
    if (auto* cam = dynamic_cast<Camera*>(root->worldCamera.Get())) return cam;
    return Camera::Main();
}

// The point where the screen point's ray meets the rectangle's plane, in its local space.
bool LocalHit(RectTransform& rect, glm::vec2 screen, const Camera* camera, glm::vec3& local) {
    Canvas* canvas = rect.GetCanvas();
    glm::vec3 origin(screen, 0.0f), dir(0.0f, 0.0f, 1.0f);
    if (canvas && canvas->RootCanvas()->renderMode == RenderMode::WorldSpace) {
        const Camera* cam = CameraFor(canvas->RootCanvas(), camera);
        if (!cam) return false;
        Ray ray = cam->ScreenPointToRay(glm::vec3(screen, 0.0f));
        origin = ray.origin;
        dir = ray.direction;
    }
    rect.Layout();
    glm::mat4 inv = glm::inverse(rect.GetTransform()->WorldMatrix());
    glm::vec3 o = glm::vec3(inv * glm::vec4(origin, 1.0f));
    glm::vec3 d = glm::vec3(inv * glm::vec4(dir, 0.0f));
    if (std::abs(d.z) < 1e-12f) return false;
    float t = -o.z / d.z;
    // A screen-space ray runs both ways along z; a camera's only forward.
    if (canvas && canvas->RootCanvas()->renderMode == RenderMode::WorldSpace && t < 0.0f) return false;
    local = o + d * t;
    return std::isfinite(local.x) && std::isfinite(local.y);
}

}  // namespace

std::vector<Graphic*> GraphicsOf(Canvas& root) {
    return Collect(root, [](Canvas&) { return false; });
}

std::vector<Graphic*> GraphicsDrawnBy(Canvas& sortingCanvas) {
    return Collect(sortingCanvas, [](Canvas& c) { return c.overrideSorting; });
}

std::vector<Graphic*> GraphicsInDrawOrder(World& world) {
    std::vector<Graphic*> out;
    for (Canvas* c : Canvas::SortingCanvasesInOrder(world)) {
        if (c->RootCanvas()->renderMode == RenderMode::WorldSpace) continue;
        auto g = GraphicsDrawnBy(*c);
        out.insert(out.end(), g.begin(), g.end());
    }
    return out;
}

bool ScreenPointToLocalPointInRectangle(RectTransform& rect, glm::vec2 screen, const Camera* camera, glm::vec2& local) {
    glm::vec3 p;
    if (!LocalHit(rect, screen, camera, p)) return false;
    local = glm::vec2(p);
    return true;
}

bool ScreenPointToWorldPointInRectangle(RectTransform& rect, glm::vec2 screen, const Camera* camera, glm::vec3& world) {
    glm::vec3 p;
    if (!LocalHit(rect, screen, camera, p)) return false;
    world = glm::vec3(rect.GetTransform()->WorldMatrix() * glm::vec4(p.x, p.y, 0.0f, 1.0f));
    return true;
}

bool Covers(Graphic& graphic, glm::vec2 screen) {
    RectTransform* rt = graphic.GetRectTransform();
    glm::vec2 local;
    return rt && ScreenPointToLocalPointInRectangle(*rt, screen, nullptr, local) && rt->GetRect().Contains(local);
}

namespace {

void Hits(Canvas& sorting, int sortingIndex, glm::vec2 screen, const GraphicRaycaster* only,
          std::vector<RaycastResult>& out) {
    auto drawn = GraphicsDrawnBy(sorting);
    for (size_t d = 0; d < drawn.size(); ++d) {
        Graphic* g = drawn[d];
        if (!g->raycastTarget) continue;
        Canvas* own = g->GetCanvas();
        auto* caster = own ? own->Object()->GetComponent<GraphicRaycaster>() : nullptr;
        if (!caster || !caster->Enabled() || (only && caster != only)) continue;
        if (!g->GroupsBlockRaycasts()) continue;
        RectTransform* rt = g->GetRectTransform();
        glm::vec2 local;
        if (!rt || !ScreenPointToLocalPointInRectangle(*rt, screen, nullptr, local) || !rt->GetRect().Contains(local))
            continue;
        RaycastResult r;
        r.graphic = g;
        r.object = g->Object();
        r.module = caster;
        r.worldPosition = glm::vec3(rt->GetTransform()->WorldMatrix() * glm::vec4(local, 0.0f, 1.0f));
        r.sortingIndex = sortingIndex;
        r.depth = static_cast<int>(d);
        out.push_back(r);
    }
}

void TopmostFirst(std::vector<RaycastResult>& out) {
    std::stable_sort(out.begin(), out.end(), [](const RaycastResult& a, const RaycastResult& b) {
        if (a.sortingIndex != b.sortingIndex) return a.sortingIndex > b.sortingIndex;
        return a.depth > b.depth;
    });
}

template <class T>
bool Same(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The bits in which two values differ (zero when they are the same bytes), from
// whole words; a value of 12 bytes reads 8 then 4.
template <class T>
inline uint64_t Diff(const T& a, const T& b) {
    static_assert(sizeof(T) == 8 || sizeof(T) == 12 || sizeof(T) == 16);
    const char* x = reinterpret_cast<const char*>(&a);
    const char* y = reinterpret_cast<const char*>(&b);
    uint64_t u, v;
    std::memcpy(&u, x, 8);
    std::memcpy(&v, y, 8);
    uint64_t d = u ^ v;
    if constexpr (sizeof(T) == 12) {
        uint32_t p, q;
        std::memcpy(&p, x + 8, 4);
        std::memcpy(&q, y + 8, 4);
        d |= p ^ q;
    } else if constexpr (sizeof(T) == 16) {
        std::memcpy(&u, x + 8, 8);
        std::memcpy(&v, y + 8, 8);
        d |= u ^ v;
    }
    return d;
}

uint8_t GroupBits(const CanvasGroup* g) {
    return g ? static_cast<uint8_t>((g->blocksRaycasts ? 1 : 0) | (g->ignoreParentGroups ? 2 : 0)) : 0;
}

// What a hit reads of one object on a graphic's way up (the graphic's own
// included): its placing, its rectangle, its canvas group's flags and whether
// its (first listed) graphic is a target.
struct NodeValues {
    glm::vec3 position;
    glm::quat rotation;
    glm::vec3 scale;
    glm::vec2 rect[5];  // anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition
    uint8_t group;      // GroupBits
    bool target;

    void Read(const Transform& t, const RectTransform* r, const CanvasGroup* g, const Graphic* graphic) {
        position = t.localPosition;
        rotation = t.localRotation;
        scale = t.localScale;
        if (r) {
            rect[0] = r->anchorMin;
            rect[1] = r->anchorMax;
            rect[2] = r->pivot;
            rect[3] = r->sizeDelta;
            rect[4] = r->anchoredPosition;
        }
        group = GroupBits(g);
        target = graphic && graphic->raycastTarget;
    }
    // Whether Read would read the same bytes again.
    bool Matches(const Transform& t, const RectTransform* r, const CanvasGroup* g, const Graphic* graphic) const {
        uint64_t d = Diff(position, t.localPosition) | Diff(rotation, t.localRotation) | Diff(scale, t.localScale);
        if (r)
            d |= Diff(rect[0], r->anchorMin) | Diff(rect[1], r->anchorMax) | Diff(rect[2], r->pivot) |
                 Diff(rect[3], r->sizeDelta) | Diff(rect[4], r->anchoredPosition);
        if (g) d |= group ^ GroupBits(g);
        if (graphic) d |= static_cast<uint64_t>(target != graphic->raycastTarget);
        return d == 0;
    }
};

// What a hit reads of a canvas: its place among the sorting canvases, its mode
// and, at a root, the scale its rectangle is laid out with.
struct CanvasValues {
    Canvas* canvas = nullptr;
    CanvasScaler* scaler = nullptr;
    RenderMode renderMode{};
    bool overrideSorting = false;
    int sortingOrder = 0;
    int layer = 0;
    Component* camera = nullptr;
    float depth = 0.0f;
    float factor = 1.0f;

    static CanvasValues Of(Canvas& c, CanvasScaler* scaler, const Device& device) {
        CanvasValues v;
        v.canvas = &c;
        v.scaler = scaler;
        v.renderMode = c.renderMode;
        v.overrideSorting = c.overrideSorting;
        v.sortingOrder = c.sortingOrder;
        v.layer = c.SortingLayerIndex();
        v.camera = c.worldCamera.Get();
        if (auto* cam = dynamic_cast<Camera*>(v.camera)) v.depth = cam->depth;
        if (scaler && scaler->Enabled()) v.factor = scaler->FactorFor(device.screenWidth, device.screenHeight);
        return v;
    }
    bool Matches(const Device& device) const {
        if (canvas->renderMode != renderMode || canvas->overrideSorting != overrideSorting ||
            canvas->sortingOrder != sortingOrder || canvas->SortingLayerIndex() != layer ||
            canvas->worldCamera.Get() != camera)
            return false;
        if (auto* cam = dynamic_cast<Camera*>(camera); cam && !Same(cam->depth, depth)) return false;
        return !scaler || !scaler->Enabled() ||
               Same(scaler->FactorFor(device.screenWidth, device.screenHeight), factor);
    }
};

// The hit lists of a world, kept between casts: every drawn graphic of every
// sorting canvas with what the cast needs of it, worked out once. Each cast first
// checks them against the world (its structure version, then the values every
// graphic's way up reads) and works out again what changed: nothing is taken on
// trust, so whatever writes a field, the next cast sees it. Only graphics that a
// cast would lay out are laid out, as a cast without the lists does.
class HitLists : public World::Derived {
public:
    std::vector<Canvas*> sorting;  // sorting canvases, bottom first

    void Refresh(World& world) {
        const Device& device = world.GetDevice();
        if (m_structure != world.StructureVersion() || m_width != device.screenWidth ||
            m_height != device.screenHeight || !CanvasesMatch(device)) {
            Rebuild(world);
            return;
        }
        bool any = false;
        for (Node& n : m_nodes) {
            n.dirty = !n.values.Matches(*n.transform, n.rect, n.group, n.graphic);
            any |= n.dirty;
        }
        for (size_t k : m_moreTargets)
            if (m_entries[k].target != m_entries[k].graphic->raycastTarget) any = true;
        if (!any) return;
        // Parents come first, so one pass carries a change down to the whole subtree.
        for (Node& n : m_nodes)
            if (n.parent >= 0 && m_nodes[static_cast<size_t>(n.parent)].dirty) n.dirty = true;
        UpdateBlocks();
        for (size_t k = 0; k < m_entries.size(); ++k)
            if (m_nodes[static_cast<size_t>(m_entries[k].node)].dirty ||
                m_entries[k].target != m_entries[k].graphic->raycastTarget)
                Work(k);
        ReadValues();
    }

    // Hits of the sorting canvases [first, last) topmost first, of one ray caster's graphics when `only` is set.
    void Cast(glm::vec2 screen, size_t first, size_t last, const GraphicRaycaster* only, std::vector<RaycastResult>& out) const {
        for (size_t s = last; s-- > first;) {
            const Layer& layer = m_layers[s];
            glm::vec3 origin(screen, 0.0f), dir(0.0f, 0.0f, 1.0f);
            if (layer.worldSpace) {
                const Camera* cam = CameraFor(layer.root, nullptr);
                if (!cam) continue;
                Ray ray = cam->ScreenPointToRay(glm::vec3(screen, 0.0f));
                origin = ray.origin;
                dir = ray.direction;
            }
            // A scan of the bounds on screen first, four at a time, topmost first;
            // what passes gets the full test.
            size_t k = layer.end;
            for (; k >= layer.begin + 4; k -= 4) {
                size_t at = k - 4;
                V4 x0, y0, x1, y1;
                std::memcpy(&x0, &m_x0[at], sizeof(V4));
                std::memcpy(&y0, &m_y0[at], sizeof(V4));
                std::memcpy(&x1, &m_x1[at], sizeof(V4));
                std::memcpy(&y1, &m_y1[at], sizeof(V4));
                V4 px = {screen.x, screen.x, screen.x, screen.x}, py = {screen.y, screen.y, screen.y, screen.y};
                auto in = (px >= x0) & (px <= x1) & (py >= y0) & (py <= y1);
                if (!(in[0] | in[1] | in[2] | in[3])) continue;
                for (size_t j = 4; j-- > 0;)
                    if (in[j]) Full(layer, s, at + j, origin, dir, only, out);
            }
            while (k-- > layer.begin)
                if (screen.x >= m_x0[k] && screen.x <= m_x1[k] && screen.y >= m_y0[k] && screen.y <= m_y1[k])
                    Full(layer, s, k, origin, dir, only, out);
        }
    }

private:
    struct Layer {
        size_t begin, end;
        Canvas* root;
        bool worldSpace;
    };

    void Full(const Layer& layer, size_t s, size_t k, glm::vec3 origin, glm::vec3 dir, const GraphicRaycaster* only,
              std::vector<RaycastResult>& out) const {
        const Entry& e = m_entries[k];
        if (only && e.caster != only) return;
        const Geometry& g = m_geometry[k];
        // As the cast without the lists works it out, step by step.
        glm::vec3 o = glm::vec3(g.inverse * glm::vec4(origin, 1.0f));
        glm::vec3 d = glm::vec3(g.inverse * glm::vec4(dir, 0.0f));
        if (std::abs(d.z) < 1e-12f) return;
        float t = -o.z / d.z;
        if (layer.worldSpace && t < 0.0f) return;
        glm::vec3 local = o + d * t;
        if (!std::isfinite(local.x) || !std::isfinite(local.y) || !g.rect.Contains(glm::vec2(local))) return;
        RaycastResult r;
        r.graphic = e.graphic;
        r.object = e.graphic->Object();
        r.module = e.caster;
        r.worldPosition = glm::vec3(g.world * glm::vec4(glm::vec2(local), 0.0f, 1.0f));
        r.sortingIndex = static_cast<int>(s);
        r.depth = static_cast<int>(k - layer.begin);
        out.push_back(r);
    }

    struct Node {
        Transform* transform;
        RectTransform* rect;
        CanvasGroup* group;  // the object's first canvas group while enabled
        Graphic* graphic;    // the first listed graphic on it
        int parent;          // index, -1 at a root
        bool dirty = true;   // changed since the last look, itself or above
        bool blocks = true;  // canvas groups from here up let rays through
        NodeValues values{};
    };
    struct Entry {
        Graphic* graphic;
        GraphicRaycaster* caster;  // of its nearest canvas, while enabled
        int node;
        bool target;      // raycastTarget when last worked out
        bool worldSpace;  // on a world-space canvas: hit through a camera's ray
    };
    struct Geometry {
        glm::mat4 inverse{1.0f}, world{1.0f};
        Rect rect;
    };
    typedef float V4 __attribute__((vector_size(16)));

    bool CanvasesMatch(const Device& device) const {
        for (const CanvasValues& c : m_canvases)
            if (!c.Matches(device)) return false;
        return true;
    }

    int NodeOf(Transform* t) {
        // Up to the first known object, then down again: parents get the lower places.
        std::vector<Transform*> chain;
        for (Transform* up = t; up && !m_index.count(up); up = up->Parent()) chain.push_back(up);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            Transform* n = *it;
            SceneObject* o = n->Object();
            auto* group = o->GetComponent<CanvasGroup>();
            m_index[n] = static_cast<int>(m_nodes.size());
            m_nodes.push_back({n, o->GetComponent<RectTransform>(), group && group->Enabled() ? group : nullptr, nullptr,
                               n->Parent() ? m_index.at(n->Parent()) : -1});
            if (auto* canvas = o->GetComponent<Canvas>())
                m_canvases.push_back(CanvasValues::Of(*canvas, o->GetComponent<CanvasScaler>(), o->GetWorld().GetDevice()));
        }
        return m_index.at(t);
    }

    void Rebuild(World& world) {
        m_structure = world.StructureVersion();
        m_width = world.GetDevice().screenWidth;
        m_height = world.GetDevice().screenHeight;
        m_nodes.clear();
        m_index.clear();
        m_canvases.clear();
        m_entries.clear();
        m_layers.clear();
        m_moreTargets.clear();
        sorting = Canvas::SortingCanvasesInOrder(world);
        // Every canvas that may sort is watched, those with nothing drawn too: one that
        // starts to override sorting moves the places of the others.
        std::vector<Transform*> stack;
        for (SceneObject* root : world.AllRoots()) {
            stack.push_back(root->GetTransform());
            while (!stack.empty()) {
                Transform* t = stack.back();
                stack.pop_back();
                SceneObject* o = t->Object();
                if (!o->ActiveSelf() || o->DestroyPending()) continue;
                if (auto* c = o->GetComponent<Canvas>(); c && c->Enabled()) NodeOf(t);
                for (Transform* child : t->Children()) stack.push_back(child);
            }
        }
        for (Canvas* c : sorting) {
            Layer layer{m_entries.size(), 0, c->RootCanvas(), c->RootCanvas()->renderMode == RenderMode::WorldSpace};
            for (Graphic* g : GraphicsDrawnBy(*c)) {
                Canvas* own = g->GetCanvas();
                auto* caster = own ? own->Object()->GetComponent<GraphicRaycaster>() : nullptr;
                int node = NodeOf(g->GetTransform());
                Node& n = m_nodes[static_cast<size_t>(node)];
                if (n.graphic) m_moreTargets.push_back(m_entries.size());
                else n.graphic = g;
                m_entries.push_back({g, caster && caster->Enabled() ? caster : nullptr, node, false, layer.worldSpace});
            }
            layer.end = m_entries.size();
            m_layers.push_back(layer);
        }
        m_geometry.assign(m_entries.size(), Geometry{});
        m_x0.assign(m_entries.size(), 0.0f);
        m_y0 = m_x1 = m_y1 = m_x0;
        UpdateBlocks();
        for (size_t k = 0; k < m_entries.size(); ++k) Work(k);
        ReadValues();
    }

    // Whether every canvas group from the object up lets rays through, parents first.
    void UpdateBlocks() {
        for (Node& n : m_nodes) {
            bool above = n.parent < 0 || m_nodes[static_cast<size_t>(n.parent)].blocks;
            n.blocks = n.group ? (n.group->blocksRaycasts && (n.group->ignoreParentGroups || above)) : above;
        }
    }

    void ReadValues() {
        for (Node& n : m_nodes) n.values.Read(*n.transform, n.rect, n.group, n.graphic);
    }

    // Works out entry k as a cast without the lists would, laying it out the same way.
    void Work(size_t k) {
        constexpr float kInf = std::numeric_limits<float>::infinity();
        Entry& e = m_entries[k];
        e.target = e.graphic->raycastTarget;
        auto bounds = [&](float x0, float y0, float x1, float y1) {
            m_x0[k] = x0, m_y0[k] = y0, m_x1[k] = x1, m_y1[k] = y1;
        };
        bounds(kInf, kInf, -kInf, -kInf);  // never passes the bounds test
        RectTransform* rt = m_nodes[static_cast<size_t>(e.node)].rect;
        if (!e.target || !e.caster || !m_nodes[static_cast<size_t>(e.node)].blocks || !rt) return;
        Geometry& g = m_geometry[k];
        // GetRect lays the element out first (parents first), as the fresh cast's Layout does;
        // laying out again changes nothing, so the matrix is the one the fresh cast inverts.
        g.rect = rt->GetRect();
        g.world = rt->GetTransform()->WorldMatrix();
        g.inverse = glm::inverse(g.world);
        // Bounds only for elements facing the screen; the rest always get the full test.
        if (e.worldSpace || g.world[0][2] != 0.0f || g.world[1][2] != 0.0f) {
            bounds(-kInf, -kInf, kInf, kInf);
            return;
        }
        float x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
        for (glm::vec2 c : {glm::vec2(g.rect.xMin(), g.rect.yMin()), glm::vec2(g.rect.xMax(), g.rect.yMin()),
                            glm::vec2(g.rect.xMin(), g.rect.yMax()), glm::vec2(g.rect.xMax(), g.rect.yMax())}) {
            glm::vec4 w = g.world * glm::vec4(c, 0.0f, 1.0f);
            x0 = std::min(x0, w.x), x1 = std::max(x1, w.x), y0 = std::min(y0, w.y), y1 = std::max(y1, w.y);
        }
        float big = std::max({std::abs(x0), std::abs(x1), std::abs(y0), std::abs(y1)});
        if (!std::isfinite(big)) {
            bounds(-kInf, -kInf, kInf, kInf);
            return;
        }
        // Rounding of the full test stays far inside this margin.
        float margin = 1e-3f + big * 1e-4f;
        bounds(x0 - margin, y0 - margin, x1 + margin, y1 + margin);
    }

public:
    // The place of a sorting canvas among them, or -1.
    int Place(const Canvas* c) const {
        auto at = std::find(sorting.begin(), sorting.end(), c);
        return at == sorting.end() ? -1 : static_cast<int>(at - sorting.begin());
    }

private:
    uint64_t m_structure = ~0ull;
    int m_width = -1, m_height = -1;
    std::vector<Node> m_nodes;  // parents before children
    std::unordered_map<const Transform*, int> m_index;
    std::vector<size_t> m_moreTargets;  // entries of a node's second and later graphics
    std::vector<CanvasValues> m_canvases;
    std::vector<Entry> m_entries;  // drawing order, per sorting canvas
    std::vector<Geometry> m_geometry;
    std::vector<float> m_x0, m_y0, m_x1, m_y1;  // bounds on screen, apart for the scan
    std::vector<Layer> m_layers;
};

const char kHitListsKey = 0;

HitLists& ListsOf(World& world) {
    auto* lists = static_cast<HitLists*>(world.GetDerived(&kHitListsKey));
    if (!lists) {
        auto made = std::make_unique<HitLists>();
        lists = made.get();
        world.SetDerived(&kHitListsKey, std::move(made));
    }
    lists->Refresh(world);
    return *lists;
}

}  // namespace

std::vector<RaycastResult> RaycastAllResults(World& world, glm::vec2 screen) {
    std::vector<RaycastResult> out;
    HitLists& lists = ListsOf(world);
    lists.Cast(screen, 0, lists.sorting.size(), nullptr, out);
    return out;
}

std::vector<Graphic*> RaycastAll(World& world, glm::vec2 screen) {
    std::vector<Graphic*> out;
    for (auto& r : RaycastAllResults(world, screen)) out.push_back(r.graphic.Get());
    return out;
}

std::vector<RaycastResult> Raycast(GraphicRaycaster& raycaster, glm::vec2 screen) {
    std::vector<RaycastResult> out;
    auto* canvas = raycaster.Object()->GetComponent<Canvas>();
    if (!canvas || !raycaster.IsActiveAndEnabled()) return out;
    HitLists& lists = ListsOf(raycaster.GetWorld());
    int place = lists.Place(canvas->SortingCanvas());
    if (place < 0) return RaycastAfresh(raycaster, screen);  // its sorting canvas is not drawn: no lists for it
    lists.Cast(screen, static_cast<size_t>(place), static_cast<size_t>(place) + 1, &raycaster, out);
    return out;
}

std::vector<RaycastResult> RaycastAllResultsAfresh(World& world, glm::vec2 screen) {
    std::vector<RaycastResult> out;
    auto canvases = Canvas::SortingCanvasesInOrder(world);
    for (size_t i = 0; i < canvases.size(); ++i) Hits(*canvases[i], static_cast<int>(i), screen, nullptr, out);
    TopmostFirst(out);
    return out;
}

std::vector<RaycastResult> RaycastAfresh(GraphicRaycaster& raycaster, glm::vec2 screen) {
    std::vector<RaycastResult> out;
    auto* canvas = raycaster.Object()->GetComponent<Canvas>();
    if (!canvas || !raycaster.IsActiveAndEnabled()) return out;
    // Its canvas's graphics may be drawn by the canvas itself or by the sorting canvas above it.
    Canvas* sorting = canvas->SortingCanvas();
    auto canvases = Canvas::SortingCanvasesInOrder(raycaster.GetWorld());
    auto at = std::find(canvases.begin(), canvases.end(), sorting);
    Hits(*sorting, static_cast<int>(at - canvases.begin()), screen, &raycaster, out);
    TopmostFirst(out);
    return out;
}

}  // namespace lumo::engine
