#include "carving/toolkit/HeaderTests.h"

#include <algorithm>

const std::uint8_t* FindBytes(const std::uint8_t* data, int length, const std::uint8_t* pattern, int patternLength) {
    if (!data || !pattern || length <= 0 || patternLength <= 0 || length < patternLength) return nullptr;
    const std::uint8_t* end = data + length;
    const std::uint8_t* found = std::search(data, end, pattern, pattern + patternLength);
    return found == end ? nullptr : found;
}

int ReadSynchsafeInt(const std::uint8_t* bytes, std::uint32_t* value) {
    if (!bytes || !value) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (bytes[i] & 0x80) return 0;
        v = v << 7 | bytes[i];
    }
    *value = v;
    return 1;
}

int IsGzipHeader(const std::uint8_t* bytes) {
    if (!bytes) return 0;
    return bytes[0] == 0x1F && bytes[1] == 0x8B && bytes[2] == 8 && (bytes[3] & 0xE0) == 0 && bytes[9] < 14 ? 1 : 0;
}
