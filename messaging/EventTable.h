// EventTable: what both broadcasters keep, event type -> the combined callback of
// its listeners (null for an entry without listeners), and the steps they share.
// The app-wide one raises ListenerException and BroadcastException; a component's
// raises plain exceptions with the same texts (its broadcast message is the event
// type alone). Every table is also told when a Lua state closes: that state's
// functions leave it as RemoveListener would take them out.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/lua/Callback.h"

namespace lumo {

namespace event_table_detail {
inline uint64_t Load8(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline uint64_t Load4(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t Rotl(uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }
// The first and last word of a short name (overlapping when shorter than two).
inline void Words(const char* p, size_t n, uint64_t& a, uint64_t& b) {
    if (n >= 8) {
        a = Load8(p);
        b = Load8(p + n - 8);
    } else if (n >= 4) {
        a = Load4(p);
        b = Load4(p + n - 4);
    } else {
        a = n ? (uint64_t(uint8_t(p[0])) << 16) | (uint64_t(uint8_t(p[n / 2])) << 8) | uint8_t(p[n - 1]) : 0;
        b = 0;
    }
}
constexpr uint64_t kK0 = 0x9e3779b97f4a7c15ull, kK1 = 0xc2b2ae3d27d4eb4full, kK2 = 0x165667b19e3779f9ull;
}  // namespace event_table_detail

// An event type as the table compares it: up to 16 bytes a name is its length
// and two words (its first and last eight bytes, overlapping when shorter), so a
// lookup hashes and compares without a call or a read of the stored name.
struct EventKey {
    std::string_view name;
    uint64_t a = 0, b = 0;  // longer names: their last 16 bytes
    uint64_t hash = 0;

    explicit EventKey(std::string_view s) noexcept : name(s) {
        using namespace event_table_detail;
        const char* p = s.data();
        size_t n = s.size();
        uint64_t seed;
        if (n > 16) {
            seed = LongSeed(p, n);
            a = Load8(p + n - 16);
            b = Load8(p + n - 8);
        } else {
            Words(p, n, a, b);
            seed = kK2 ^ n;
        }
        uint64_t h = (a ^ seed) * kK0 + Rotl(b, 31) * kK1;
        hash = h ^ (h >> 32);  // the index masks the low bits
    }

private:
    // A long name's bytes before its last 16, folded (out of line: they are rare).
    static uint64_t LongSeed(const char* p, size_t n) noexcept;
};

// The entries sit in one array; an open-addressed index of a power-of-two size
// finds them (a broadcast's lookup was most of its fixed cost with a node map).
// Order of iteration is unspecified and changes when an entry goes.
class EventTable {
public:
    struct Entry {
        uint64_t hash = 0, a = 0, b = 0;  // of its EventKey
        std::unique_ptr<engine::CallbackBase> callback;  // null: no listener yet
        std::string type;
    };

    EventTable() = default;
    EventTable(const EventTable&) = delete;
    EventTable& operator=(const EventTable&) = delete;

    Entry* Find(std::string_view type) { return const_cast<Entry*>(std::as_const(*this).Find(EventKey(type))); }
    const Entry* Find(std::string_view type) const { return Find(EventKey(type)); }
    const Entry* Find(const EventKey& k) const {
        if (m_entries.empty()) return nullptr;
        for (size_t i = k.hash & m_mask;; i = (i + 1) & m_mask) {
            uint32_t slot = m_slots[i];
            if (slot == 0) return nullptr;
            const Entry& e = m_entries[slot - 1];
            // Up to 16 bytes the words and the length are the whole name.
            if (e.a == k.a && e.b == k.b && e.type.size() == k.name.size() && (k.name.size() <= 16 || SameLong(e, k.name)))
                return &e;
        }
    }
    bool Contains(std::string_view type) const { return Find(type) != nullptr; }
    // The entry of that type, made without a callback when absent.
    Entry& FindOrAdd(std::string_view type);
    // False when there was no such entry.
    bool Erase(std::string_view type);
    // Takes out every entry the predicate holds for.
    // The table is whole again before any callback taken out is destroyed.
    template <class Pred>
    void EraseIf(Pred pred) {
        std::vector<Entry> kept, gone;
        kept.reserve(m_entries.size());
        for (Entry& e : m_entries) (pred(e) ? gone : kept).push_back(std::move(e));
        m_entries = std::move(kept);
        if (!gone.empty()) Reindex();
    }
    void Clear();

    size_t Size() const { return m_entries.size(); }
    bool Empty() const { return m_entries.empty(); }
    auto begin() { return m_entries.begin(); }
    auto end() { return m_entries.end(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    static bool SameLong(const Entry& e, std::string_view name) noexcept;
    void Reindex();
    void Place(uint32_t index);  // puts entry `index` into the index
    size_t SlotOf(uint32_t index) const;

    std::vector<Entry> m_entries;
    std::vector<uint32_t> m_slots;  // entry index + 1; 0 is free
    size_t m_mask = 0;
};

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
    auto& entry = table.Find(eventType)->callback;
    if (!entry) entry = std::make_unique<engine::Callback<A...>>();
    static_cast<engine::Callback<A...>&>(*entry).Add(listener);
}

// Removing, step 4, once CheckRemoving found the entry: the listener taken out.
template <class... A>
void TakeOut(EventTable& table, std::string_view eventType, const engine::Listener<A...>& listener) {
    static_cast<engine::Callback<A...>&>(*table.Find(eventType)->callback).Remove(listener);
}

// Broadcasting, steps 2 to 4: the listeners as they stand now, or nothing for an
// event type without entry; raises on another signature (or an empty entry).
template <class... A>
typename engine::Callback<A...>::Snapshot Listeners(const EventTable& table, std::string_view eventType, Flavor flavor) {
    const EventTable::Entry* e = table.Find(EventKey(eventType));
    if (!e) return {};
    const engine::CallbackBase* cb = e->callback.get();
    if (!cb || &cb->Type() != &engine::CallbackTypeOf<A...>()) RaiseBroadcastMismatch(eventType, flavor);
    return static_cast<const engine::Callback<A...>&>(*cb).Take();
}

}  // namespace messenger_detail
}  // namespace lumo
