#include "engine/render/Renderer.h"

#include <algorithm>

namespace lumo::engine {
namespace {

std::vector<Handle<Renderer>>& EnabledRenderers() {
    static std::vector<Handle<Renderer>> list;
    return list;
}
long long g_order = 0;

}  // namespace

void Renderer::OnEnabled() {
    m_enabledOrder = ++g_order;
    EnabledRenderers().emplace_back(this);
}

void Renderer::OnDisabled() {
    auto& list = EnabledRenderers();
    list.erase(std::remove_if(list.begin(), list.end(), [this](const Handle<Renderer>& h) { return !h || h.Get() == this; }),
               list.end());
}

std::vector<Renderer*> Renderer::All() {
    std::vector<Renderer*> out;
    for (auto& h : EnabledRenderers())
        if (Renderer* r = h.Get(); r && r->IsActiveAndEnabled()) out.push_back(r);
    return out;
}

}  // namespace lumo::engine
