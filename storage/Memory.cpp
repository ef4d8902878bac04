/*
 * Allocates through malloc, asking for one byte at size zero because malloc(0) may return null.
 */
#include "storage/Memory.h"

#include "platform/os/OutOfMemory.h"

#include <cstdlib>

void* MemAlloc(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) platform::OnOutOfMemory();
    return p;
}

void MemFree(void* block) { std::free(block); }
