/*
 * Tests header bytes in place, answering 1 for a fit and 0 for none.
 */
#include "carving/toolkit/HeaderTests.h"

#include <algorithm>

int ReadSynchsafeInt(const std::uint8_t* bytes, std::uint32_t* value) {
    if (!bytes || !value) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (bytes[i] & 0x80) return 0;
        // Bytes 00 00 02 01 give 2 * 128 + 1 = 257.
        v = v << 7 | bytes[i];
    }
    *value = v;
    return 1;
}

int IsGzipHeader(const std::uint8_t* bytes) {
    if (!bytes) return 0;
    return bytes[0] == 0x1F && bytes[1] == 0x8B && bytes[2] == 8 && (bytes[3] & 0xE0) == 0 && bytes[9] < 14 ? 1 : 0;
}
