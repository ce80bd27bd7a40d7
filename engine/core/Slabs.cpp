#include "engine/core/Slabs.h"

#include <cstdint>
#include <mutex>
#include <new>

namespace lumo::engine::slabs {
namespace {

constexpr size_t kSlabBytes = 64 * 1024;
constexpr size_t kGrain = 16;
constexpr size_t kClasses = kLargest / kGrain;

struct FreeBlock {
    FreeBlock* next;
};

// At the start of its slab; blocks begin at the next cache line.
struct Slab {
    Slab* prev = nullptr;  // in its class's list of slabs with room
    Slab* next = nullptr;
    FreeBlock* free = nullptr;  // blocks given back
    char* fresh = nullptr;      // never handed out, up to `end`
    char* end = nullptr;
    size_t live = 0;
    bool listed = false;
};
constexpr size_t kFirstBlock = (sizeof(Slab) + 63) / 64 * 64;

struct SizeClass {
    std::mutex mutex;
    Slab* open = nullptr;   // slabs with room, the latest first
    Slab* spare = nullptr;  // an empty slab kept for the next one
    size_t slabs = 0;
};

// Constant-initialised, so usable before and after anything else runs.
SizeClass g_classes[kClasses];

size_t ClassOf(size_t size) { return size == 0 ? 0 : (size - 1) / kGrain; }

void Link(SizeClass& sc, Slab* s) {
    s->prev = nullptr;
    s->next = sc.open;
    if (sc.open) sc.open->prev = s;
    sc.open = s;
    s->listed = true;
}

void Unlink(SizeClass& sc, Slab* s) {
    if (s->prev) s->prev->next = s->next;
    else sc.open = s->next;
    if (s->next) s->next->prev = s->prev;
    s->prev = s->next = nullptr;
    s->listed = false;
}

}  // namespace

void* Allocate(size_t size) {
    if (size > kLargest) return ::operator new(size);
    const size_t cls = ClassOf(size);
    const size_t block = (cls + 1) * kGrain;
    SizeClass& sc = g_classes[cls];
    std::lock_guard lock(sc.mutex);
    Slab* s = sc.open;
    if (!s) {
        char* raw = static_cast<char*>(::operator new(kSlabBytes, std::align_val_t(kSlabBytes)));
        s = new (raw) Slab;
        s->fresh = raw + kFirstBlock;
        s->end = raw + kSlabBytes;
        ++sc.slabs;
        Link(sc, s);
    }
    void* p;
    if (s->free) {
        p = s->free;
        s->free = s->free->next;
    } else {
        p = s->fresh;
        s->fresh += block;
    }
    ++s->live;
    if (!s->free && s->fresh + block > s->end) Unlink(sc, s);
    return p;
}

void Free(void* block, size_t size) noexcept {
    if (!block) return;
    if (size > kLargest) {
        ::operator delete(block);
        return;
    }
    SizeClass& sc = g_classes[ClassOf(size)];
    auto* s = reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(block) & ~(uintptr_t{kSlabBytes} - 1));
    std::lock_guard lock(sc.mutex);
    auto* f = static_cast<FreeBlock*>(block);
    f->next = s->free;
    s->free = f;
    --s->live;
    if (!s->listed) Link(sc, s);
    if (s->live > 0) return;
    // One empty slab stays for the next blocks, so a count that goes up and down
    // across a slab's edge does not take and give back a slab every time.
    if (!sc.spare || sc.spare == s || sc.spare->live > 0) {
        sc.spare = s;
        return;
    }
    Unlink(sc, s);
    --sc.slabs;
    s->~Slab();
    ::operator delete(static_cast<void*>(s), std::align_val_t(kSlabBytes));
}

size_t SlabCount(size_t size) {
    if (size > kLargest) return 0;
    SizeClass& sc = g_classes[ClassOf(size)];
    std::lock_guard lock(sc.mutex);
    return sc.slabs;
}

}  // namespace lumo::engine::slabs
