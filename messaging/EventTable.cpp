/*
 * Stores one callback per event type and enforces that its listeners share a signature. Entries
 * lie densely in m_entries, while m_slots is an open-addressed index into them, probed linearly.
 * The functions in messenger_detail check types before a listener is added or removed and tidy up
 * afterwards. Tracked tables are also swept when a Lua state closes, so none keeps callbacks into
 * it.
 */
#include "messaging/EventTable.h"

#include <set>
#include <stdexcept>

#include "engine/lua/LuaState.h"
#include "messaging/MessengerExceptions.h"

namespace lumo::messenger_detail {
namespace {

// The set is built on first use, so a table created during static initialisation can already
// register. It does not own the tables: each must be untracked before it is destroyed.
std::set<EventTable*>& Tables() {
    static std::set<EventTable*> tables;
    return tables;
}

void OnLuaStateClosing(const engine::LuaStateCore& core) {
    for (EventTable* table : Tables()) {
        table->EraseIf([&core](const EventTable::Entry& e) {
            if (!e.callback) return false;
            e.callback->RemoveLuaState(&core);
            // As RemoveListener would: an event type left without listeners goes.
            return e.callback->Count() == 0;
        });
    }
}

[[noreturn]] void RaiseListener(const std::string& message, Flavor flavor) {
    if (flavor == Flavor::AppWide) throw ListenerException(message);
    throw std::runtime_error(message);
}

}  // namespace
}  // namespace lumo::messenger_detail

namespace lumo {

uint64_t EventKey::LongSeed(const char* p, size_t n) noexcept {
    using namespace event_table_detail;
    uint64_t seed = kK2 ^ n;
    // Mixes 16 bytes at a time while more than 16 remain, so the last 1 to 16 are not read here. A
    // length of 40 mixes the blocks at 0 and 16 and leaves 8 bytes; a length of 32 mixes only the
    // first block.
    for (size_t i = 0; n - i > 16; i += 16) seed = (seed ^ Load8(p + i)) * kK0 ^ Rotl(Load8(p + i + 8) * kK1, 29);
    return seed;
}

// Reads name.size() bytes from both strings, so the caller must already know that the lengths are
// equal.
bool EventTable::SameLong(const Entry& e, std::string_view name) noexcept {
    return std::memcmp(e.type.data(), name.data(), name.size()) == 0;
}

// A new entry starts with a null callback. The reference points into a vector, so a later add or
// erase can invalidate it.
EventTable::Entry& EventTable::FindOrAdd(std::string_view type) {
    if (Entry* e = Find(type)) return *e;
    EventKey k(type);
    m_entries.push_back({k.hash, k.a, k.b, nullptr, std::string(type)});
    auto index = static_cast<uint32_t>(m_entries.size() - 1);
    // With 8 slots the fourth entry still fits, as 8 is not above 8, and the fifth grows the index
    // to 16. The free half guarantees that a probe meets an empty slot and stops.
    if (m_entries.size() * 2 > m_slots.size()) Reindex();  // at most half full
    else Place(index);
    return m_entries.back();
}

bool EventTable::Erase(std::string_view type) {
    Entry* e = Find(type);
    if (!e) return false;
    auto index = static_cast<uint32_t>(e - m_entries.data());
    Entry gone = std::move(*e);  // destroyed once the table is whole again
    // Later slots of the same run move back into the hole when their home allows.
    size_t hole = SlotOf(index);
    for (size_t j = (hole + 1) & m_mask; m_slots[j] != 0; j = (j + 1) & m_mask) {
        size_t home = m_entries[m_slots[j] - 1].hash & m_mask;
        // An entry moves back only if the hole is not before its home in probe order. With mask 7,
        // hole 3 and j 5, a home of 3 moves (2 >= 2) and a home of 4 stays (1 < 2). The masking
        // keeps this right when a run wraps round the end.
        if (((j - home) & m_mask) >= ((j - hole) & m_mask)) {
            m_slots[hole] = m_slots[j];
            hole = j;
        }
    }
    m_slots[hole] = 0;
    auto last = static_cast<uint32_t>(m_entries.size() - 1);
    // The last entry fills the gap to keep the array dense, so entry order is not preserved. Its
    // slot is found while it still holds last + 1: erasing index 1 of 4 changes that slot from 4
    // to 2.
    if (index != last) {
        m_slots[SlotOf(last)] = index + 1;
        m_entries[index] = std::move(m_entries[last]);
    }
    m_entries.pop_back();
    return true;
}

void EventTable::Clear() {
    // The old entries are destroyed on return, when the table is already empty, so a callback's
    // destructor never meets a half-cleared table.
    std::vector<Entry> gone = std::move(m_entries);
    m_entries.clear();
    m_slots.clear();
    m_mask = 0;
}

// The size stays a power of two because m_mask selects the slot by its low bits.
void EventTable::Reindex() {
    size_t size = 8;
    while (size < m_entries.size() * 2) size *= 2;
    m_slots.assign(size, 0);
    m_mask = size - 1;
    for (size_t i = 0; i < m_entries.size(); ++i) Place(static_cast<uint32_t>(i));
}

// Slots hold index + 1, so that 0 can mean empty.
void EventTable::Place(uint32_t index) {
    size_t i = m_entries[index].hash & m_mask;
    while (m_slots[i] != 0) i = (i + 1) & m_mask;
    m_slots[i] = index + 1;
}

// The index must already be placed: the search has no other way to end.
size_t EventTable::SlotOf(uint32_t index) const {
    size_t i = m_entries[index].hash & m_mask;
    while (m_slots[i] != index + 1) i = (i + 1) & m_mask;
    return i;
}

}  // namespace lumo

namespace lumo::messenger_detail {

void Track(EventTable* table) {
    // The static initialiser registers the close observer once, however many tables are tracked.
    static const bool observing = [] {
        engine::LuaState::AddCloseObserver(&OnLuaStateClosing);
        return true;
    }();
    (void)observing;
    Tables().insert(table);
}

void Untrack(EventTable* table) { Tables().erase(table); }

// For a new event type this already adds the entry, with no callback yet. Signatures are compared
// by the address of their CallbackType object, not by name.
void CheckAdding(EventTable& table, const std::string& eventType, const engine::CallbackType& type, Flavor flavor) {
    const engine::CallbackBase* current = table.FindOrAdd(eventType).callback.get();
    if (current && &current->Type() != &type)
        RaiseListener("Attempting to add listener with inconsistent signature for event type " + eventType +
                          ". Current listeners have type " + current->Type().Name() +
                          " and listener being added has type " + type.Name(),
                      flavor);
}

// An unknown event type is no error and returns false, but an entry whose callback is null raises
// one.
bool CheckRemoving(EventTable& table, std::string_view eventType, const engine::CallbackType& type, Flavor flavor) {
    const EventTable::Entry* e = table.Find(eventType);
    if (!e) return false;
    const engine::CallbackBase* current = e->callback.get();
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
    const EventTable::Entry* e = table.Find(eventType);
    if (e && (!e->callback || e->callback->Count() == 0)) table.Erase(eventType);
}

std::string BroadcastMismatchMessage(std::string_view eventType) {
    return "Broadcasting message \"" + std::string(eventType) + "\" but listeners have a different signature than the broadcaster.";
}

// The AppWide flavor throws the full message; the other carries only the event type as its text.
void RaiseBroadcastMismatch(std::string_view eventType, Flavor flavor) {
    if (flavor == Flavor::AppWide) throw BroadcastException(BroadcastMismatchMessage(eventType));
    throw std::runtime_error(std::string(eventType));
}

}  // namespace lumo::messenger_detail
