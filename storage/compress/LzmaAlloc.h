// The allocator the LZMA SDK calls for its decoder and encoder state.
#pragma once

#include "Types.h"

ISzAlloc* LzmaHeapAllocator();
