// Whether four bytes are a chunk or box type: printable ASCII.
#pragma once

#include "platform/os/ByteReader.h"

inline bool IsFourCc(platform::Bytes b) {
    if (b.size() < 4) return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (b[i] < 0x20 || b[i] > 0x7E) return false;
    return true;
}
