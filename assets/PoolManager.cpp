/*
 * Lends out copies of template objects from one list of handles per key. GetKeyed takes the oldest
 * free copy, and when none is left has InitKeyed add five first; BackToPool appends, so a returned
 * copy is reused last. Both keyed methods begin by dropping handles whose object is gone or about
 * to go, which lets GetKeyed use the front entry unchecked.
 */
#include "assets/PoolManager.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/templates/ObjectCopy.h"

namespace lumo {

void PoolManager::OnCreated() { s_instance = engine::Handle<PoolManager>(this); }

void PoolManager::OnDestroyed() {
    _pool.clear();
    // A newer pool may have become the instance meanwhile; an older one going away must not clear
    // it.
    if (s_instance.Get() == this) s_instance.Reset();
}

void PoolManager::InitKeyed(const std::string& key, engine::Transform* tpl, int size) {
    auto& list = _pool[key];
    // Copies destroyed behind the pool's back are no longer free.
    std::erase_if(list, [](const auto& h) { return !h || h->Object()->DestroyPending(); });
    if (!tpl || static_cast<int>(list.size()) >= size) return;
    // Adds the full size and does not fill up to it: 3 free copies and a size of 5 end as 8.
    for (int i = 0; i < size; ++i) {
        engine::SceneObject* copy = engine::CopyObject(GetWorld(), tpl->Object(), GetTransform());
        if (!copy) return;
        copy->SetActive(false);
        copy->SetName(key);
        list.emplace_back(copy->GetTransform());
    }
}

void PoolManager::Init(engine::Transform* tpl, int size) {
    if (tpl) InitKeyed(tpl->Object()->Name(), tpl, size);
}

engine::Transform* PoolManager::GetKeyed(const std::string& key, engine::Transform* tpl) {
    if (!tpl) return nullptr;
    while (true) {
        auto& list = _pool[key];
        std::erase_if(list, [](const auto& h) { return !h || h->Object()->DestroyPending(); });
        if (!list.empty()) break;
        size_t before = list.size();
        InitKeyed(key, tpl, 5);
        // A failed copy leaves the list as short as before; returning null here keeps the loop
        // from running forever.
        if (_pool[key].size() == before) return nullptr;
    }
    auto& list = _pool[key];
    engine::Transform* t = list.front().Get();
    list.erase(list.begin());
    t->Object()->SetActive(true);
    return t;
}

engine::Transform* PoolManager::Get(engine::Transform* tpl) {
    return tpl ? GetKeyed(tpl->Object()->Name(), tpl) : nullptr;
}

void PoolManager::BackToPool(const std::string& name, engine::Transform* copy) {
    if (!copy || copy->Object()->DestroyPending()) return;
    copy->SetParent(GetTransform());
    copy->Object()->SetActive(false);
    copy->Object()->SetName(name);
    auto& list = _pool[name];
    if (std::none_of(list.begin(), list.end(), [&](const auto& h) { return h.Get() == copy; }))
        list.emplace_back(copy);
}

size_t PoolManager::FreeCount(const std::string& key) const {
    auto it = _pool.find(key);
    if (it == _pool.end()) return 0;
    return static_cast<size_t>(std::count_if(it->second.begin(), it->second.end(), [](const auto& h) {
        return h && !h->Object()->DestroyPending();
    }));
}

}  // namespace lumo
