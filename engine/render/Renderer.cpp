/*
 * Keeps one process-wide list of renderers: enabling one adds it and stores the order number Add
 * returns, disabling takes it out again.
 */
#include "engine/render/Renderer.h"

#include "engine/render/EnabledList.h"

namespace lumo::engine {
namespace {
EnabledList<Renderer>& Renderers() {
    static EnabledList<Renderer> list;
    return list;
}
}  // namespace

void Renderer::OnEnabled() { m_enabledOrder = Renderers().Add(this); }
void Renderer::OnDisabled() { Renderers().Remove(this); }
std::vector<Renderer*> Renderer::All() { return Renderers().Live(); }

}  // namespace lumo::engine
