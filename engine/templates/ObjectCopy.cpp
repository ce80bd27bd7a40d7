/*
 * Copies an object tree in two passes. The first creates each copy inactive and fills its
 * transform and the fields of components whose class is declared. The second pairs copies with
 * originals and restores the active flags, the root last, when the whole tree is filled.
 */
#include "engine/templates/ObjectCopy.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/lua/ClassInfo.h"

namespace lumo::engine {
namespace {

void CopyComponents(const SceneObject& from, SceneObject& to) {
    for (const auto& c : from.Components()) {
        // The copy already has a transform from CreateObject, and CopyTree fills it.
        if (c.get() == static_cast<const Component*>(from.GetTransform())) continue;
        const ClassInfo* cls = ClassRegistry::Global().Dynamic(c.get(), nullptr);
        if (!cls || !cls->addComponent || cls->fromObject == nullptr) continue;
        Component* made = cls->addComponent(&to);
        void* dst = cls->fromObject(made);
        void* src = cls->fromObject(const_cast<Component*>(c.get()));
        // Walks up the bases so that inherited fields are copied too; static ones belong to no
        // single object.
        for (const ClassInfo* k = cls; k; k = k->base)
            for (const FieldInfo& f : k->fields)
                if (f.copy && !f.isStatic) f.copy(dst, src);
        made->SetEnabled(c->Enabled());
    }
}

SceneObject* CopyTree(World& world, const SceneObject& original, Transform* parent) {
    SceneObject* copy = world.CreateObject(original.Name(), parent);
    // Inactive while it is filled: its components see their fields before their first moment.
    copy->SetActive(false);
    Transform* t = copy->GetTransform();
    const Transform* o = original.GetTransform();
    t->localPosition = o->localPosition;
    t->localRotation = o->localRotation;
    t->localScale = o->localScale;
    CopyComponents(original, *copy);
    for (Transform* child : o->Children())
        if (child->Object() && !child->Object()->DestroyPending()) CopyTree(world, *child->Object(), t);
    return copy;
}

}  // namespace

SceneObject* CopyObject(World& world, const SceneObject* original, Transform* parent) {
    if (!original) return nullptr;
    SceneObject* copy = CopyTree(world, *original, parent);
    // Children were filled inactive too; each takes the flag of its original.
    std::vector<std::pair<SceneObject*, const SceneObject*>> pairs{{copy, original}};
    // The list grows while it is walked, so this goes by index; emplace_back could invalidate an
    // iterator. Children match by position because CopyTree skipped the same ones.
    for (size_t i = 0; i < pairs.size(); ++i) {
        auto [c, o] = pairs[i];
        const auto& cc = c->GetTransform()->Children();
        std::vector<Transform*> oc;
        for (Transform* ch : o->GetTransform()->Children())
            if (ch->Object() && !ch->Object()->DestroyPending()) oc.push_back(ch);
        for (size_t k = 0; k < cc.size() && k < oc.size(); ++k) pairs.emplace_back(cc[k]->Object(), oc[k]->Object());
    }
    // Parents come before their children in the list, so going backwards sets children first. For
    // a root with A and B, and A1 under A, the order is A1, B, A, root.
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) it->first->SetActive(it->second->ActiveSelf());
    return copy;
}

}  // namespace lumo::engine
