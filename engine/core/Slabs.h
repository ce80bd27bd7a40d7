// Slabs: blocks of one size carved from aligned 64 KiB slabs, one list of slabs per
// size class (multiples of 16 bytes). Components made one after another lie side by
// side, so a frame that walks them in creation order reads memory in order instead
// of hopping across the heap among their objects, transforms and strings. Nothing
// moves: a block keeps its address until it is freed. A slab whose blocks are all
// free goes back to the heap, except one spare per class.
#pragma once

#include <cstddef>

namespace lumo::engine::slabs {

// Larger blocks come from the ordinary heap.
inline constexpr size_t kLargest = 1024;

// `size` bytes aligned to 16; throws std::bad_alloc when memory runs out. Any thread.
void* Allocate(size_t size);
// Gives back a block from Allocate; `size` is the size it was asked for.
void Free(void* block, size_t size) noexcept;

// Slabs held now (spares included), for tests.
size_t SlabCount(size_t size);

}  // namespace lumo::engine::slabs
