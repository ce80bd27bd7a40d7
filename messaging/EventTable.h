// EventTable: what both broadcasters keep, event type -> the combined callback of
// its listeners (null for an entry without listeners), and the steps they share.
// The app-wide one raises ListenerException and BroadcastException; a component's
// raises plain exceptions with the same texts (its broadcast message is the event
// type alone). Every table is also told when a Lua state closes: that state's
// functions leave it as RemoveListener would take them out.
#pragma once

#include <unordered_map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/lua/Callback.h"

namespace lumo {

// Hashed: a broadcast's lookup is most of its fixed cost.
struct EventTypeHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using EventTable = std::unordered_map<std::string, std::unique_ptr<engine::CallbackBase>, EventTypeHash, std::equal_to<>>;

namespace messenger_detail {

enum class Flavor { AppWide, Component };

// Adding, steps 1 and 2: makes the entry, refuses another signature.
void CheckAdding(EventTable& table, const std::string& eventType, const engine::CallbackType& type, Flavor flavor);
// Removing, steps 2 and 3; false when the table has no entry (nothing to do).
bool CheckRemoving(EventTable& table, std::string_view eventType, const engine::CallbackType& type, Flavor flavor);
// Removing, step 4's tidying: an entry left without listeners goes.
void TidyRemoved(EventTable& table, std::string_view eventType);
[[noreturn]] void RaiseBroadcastMismatch(std::string_view eventType, Flavor flavor);
std::string BroadcastMismatchMessage(std::string_view eventType);

// Tables that hear of closing Lua states; a table stays registered while it lives.
void Track(EventTable* table);
void Untrack(EventTable* table);

// Adding, step 3, once CheckAdding passed: the entry combined with the listener.
template <class... A>
void Combine(EventTable& table, const std::string& eventType, const engine::Listener<A...>& listener) {
    auto& entry = table.find(eventType)->second;
    if (!entry) entry = std::make_unique<engine::Callback<A...>>();
    static_cast<engine::Callback<A...>&>(*entry).Add(listener);
}

// Removing, step 4, once CheckRemoving found the entry: the listener taken out.
template <class... A>
void TakeOut(EventTable& table, std::string_view eventType, const engine::Listener<A...>& listener) {
    static_cast<engine::Callback<A...>&>(*table.find(eventType)->second).Remove(listener);
}

// Broadcasting, steps 2 to 4: the listeners as they stand now, or nothing for an
// event type without entry; raises on another signature (or an empty entry).
template <class... A>
typename engine::Callback<A...>::Snapshot Listeners(const EventTable& table, std::string_view eventType, Flavor flavor) {
    auto it = table.find(eventType);
    if (it == table.end()) return {};
    if (!it->second || &it->second->Type() != &engine::CallbackTypeOf<A...>()) RaiseBroadcastMismatch(eventType, flavor);
    return static_cast<const engine::Callback<A...>&>(*it->second).Take();
}

}  // namespace messenger_detail
}  // namespace lumo
