#include "messaging/EventTable.h"

#include <set>
#include <stdexcept>

#include "engine/lua/LuaState.h"
#include "messaging/MessengerExceptions.h"

namespace lumo::messenger_detail {
namespace {

std::set<EventTable*>& Tables() {
    static std::set<EventTable*> tables;
    return tables;
}

void OnLuaStateClosing(const engine::LuaStateCore& core) {
    for (EventTable* table : Tables()) {
        for (auto it = table->begin(); it != table->end();) {
            if (it->second) it->second->RemoveLuaState(&core);
            // As RemoveListener would: an event type left without listeners goes.
            if (it->second && it->second->Count() == 0) it = table->erase(it);
            else ++it;
        }
    }
}

[[noreturn]] void RaiseListener(const std::string& message, Flavor flavor) {
    if (flavor == Flavor::AppWide) throw ListenerException(message);
    throw std::runtime_error(message);
}

}  // namespace

void Track(EventTable* table) {
    static const bool observing = [] {
        engine::LuaState::AddCloseObserver(&OnLuaStateClosing);
        return true;
    }();
    (void)observing;
    Tables().insert(table);
}

void Untrack(EventTable* table) { Tables().erase(table); }

void CheckAdding(EventTable& table, const std::string& eventType, const engine::CallbackType& type, Flavor flavor) {
    auto it = table.try_emplace(eventType).first;
    const engine::CallbackBase* current = it->second.get();
    if (current && &current->Type() != &type)
        RaiseListener("Attempting to add listener with inconsistent signature for event type " + eventType +
                          ". Current listeners have type " + current->Type().Name() +
                          " and listener being added has type " + type.Name(),
                      flavor);
}

bool CheckRemoving(EventTable& table, std::string_view eventType, const engine::CallbackType& type, Flavor flavor) {
    auto it = table.find(eventType);
    if (it == table.end()) return false;
    const engine::CallbackBase* current = it->second.get();
    if (!current)
        RaiseListener("Attempting to remove listener with for event type \"" + std::string(eventType) +
                          "\" but current listener is null.",
                      flavor);
    if (&current->Type() != &type)
        RaiseListener("Attempting to remove listener with inconsistent signature for event type " +
                          std::string(eventType) + ". Current listeners have type " + current->Type().Name() +
                          " and listener being removed has type " + type.Name(),
                      flavor);
    return true;
}

void TidyRemoved(EventTable& table, std::string_view eventType) {
    auto it = table.find(eventType);
    if (it != table.end() && (!it->second || it->second->Count() == 0)) table.erase(it);
}

std::string BroadcastMismatchMessage(std::string_view eventType) {
    return "Broadcasting message \"" + std::string(eventType) + "\" but listeners have a different signature than the broadcaster.";
}

void RaiseBroadcastMismatch(std::string_view eventType, Flavor flavor) {
    if (flavor == Flavor::AppWide) throw BroadcastException(BroadcastMismatchMessage(eventType));
    throw std::runtime_error(std::string(eventType));
}

}  // namespace lumo::messenger_detail
