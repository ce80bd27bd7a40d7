/*
 * Holds the non-template half of the app-wide broadcaster. All of it works on static state, so
 * each operation starts with State(), which hands over to MakeState until the table is registered
 * and the helper handle is filled. Adding runs a check and then Combine; removing runs a check,
 * TakeOut and the tidying, and the checks and tidying are the steps shared with the component
 * broadcaster. Disabling the helper runs the same Cleanup that callers can run themselves.
 */
#include "messaging/Lumo_Messenger.h"

#include <algorithm>
#include <map>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace lumo {

using messenger_detail::Flavor;

void MessengerHelper::OnCreated() { Object()->SetPersistent(); }

void MessengerHelper::OnDisabled() { Lumo_Messenger::Cleanup(); }

// The table is registered once, guarded by s_made, but the helper is sought again on each call
// while its handle is empty. Without a current world the table already works and the helper waits
// for a later call.
void Lumo_Messenger::MakeState() {
    if (!s_made) messenger_detail::Track(&eventTable);
    s_made = true;
    if (messengerHelper) return;
    engine::World* world = engine::World::Current();
    if (!world) return;
    messengerHelper = world->CreateObject("MessengerHelper")->AddComponent<MessengerHelper>();
}

bool Lumo_Messenger::HasEventListener(std::string_view eventType) {
    State();
    return eventTable.Contains(eventType);
}

void Lumo_Messenger::MarkAsPermanent(const std::string& eventType) {
    State();
    permanentMessages.push_back(eventType);
}

void Lumo_Messenger::Cleanup() {
    State();
    eventTable.EraseIf([](const EventTable::Entry& e) {
        return std::find(permanentMessages.begin(), permanentMessages.end(), e.type) == permanentMessages.end();
    });
}

void Lumo_Messenger::PrintEventTable() {
    State();
    engine::Log::Info("\t\t\t=== MESSENGER PrintEventTable ===");
    // In order of event type, so two prints of one table read alike.
    std::map<std::string_view, const engine::CallbackBase*> sorted;
    // The keys are views into the entries' own strings, so the table must not change while
    // `sorted` is in use.
    for (const auto& e : eventTable) sorted.emplace(e.type, e.callback.get());
    for (auto& [type, callback] : sorted)
        engine::Log::Info("\t\t\t" + std::string(type) + "\t\t" + (callback ? callback->Type().Name() : std::string()));
    engine::Log::Info("\n");
}

void Lumo_Messenger::OnListenerAdding(const std::string& eventType, const engine::CallbackType& listenerBeingAdded) {
    State();
    messenger_detail::CheckAdding(eventTable, eventType, listenerBeingAdded, Flavor::AppWide);
}

bool Lumo_Messenger::OnListenerRemoving(std::string_view eventType, const engine::CallbackType& listenerBeingRemoved) {
    State();
    return messenger_detail::CheckRemoving(eventTable, eventType, listenerBeingRemoved, Flavor::AppWide);
}

void Lumo_Messenger::OnListenerRemoved(std::string_view eventType) {
    State();
    messenger_detail::TidyRemoved(eventTable, eventType);
}

BroadcastException Lumo_Messenger::CreateBroadcastSignatureException(std::string_view eventType) {
    return BroadcastException(messenger_detail::BroadcastMismatchMessage(eventType));
}

}  // namespace lumo
