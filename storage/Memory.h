// The allocation functions every subsystem uses. MemAlloc never returns null:
// when memory runs out it ends the process through platform::OnOutOfMemory,
// so callers do not test the result. Blocks come from malloc, so MemFree and
// free (and operator new/delete, which share the out-of-memory path through
// the new-handler) work on the same heap.
#pragma once

#include <cstddef>

// A block of `size` bytes (a zero size still gives a distinct block).
void* MemAlloc(std::size_t size);
// Frees a block from MemAlloc; null is accepted.
void MemFree(void* block);
