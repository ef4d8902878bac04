/*
 * Routes the LZMA SDK's allocations to malloc and free through one shared, stateless table.
 */
#include "storage/compress/LzmaAlloc.h"

#include <cstdlib>

namespace {
void* Alloc(void*, size_t size) { return size ? std::malloc(size) : nullptr; }
void Free(void*, void* address) { std::free(address); }
ISzAlloc g_heap = {Alloc, Free};
}  // namespace

ISzAlloc* LzmaHeapAllocator() { return &g_heap; }
