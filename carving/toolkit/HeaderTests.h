// Small byte tests the analysers share: a pattern search, the ID3v2
// synchsafe integer and the gzip member header.
#pragma once

#include <cstdint>

// First place among the first `length` bytes of `data` where the whole
// pattern starts; null when none, a pointer is null, length <= 0, the pattern
// is empty or longer than the data.
const std::uint8_t* FindBytes(const std::uint8_t* data, int length, const std::uint8_t* pattern, int patternLength);
// Four bytes of seven bits each, high first; 0 (value untouched) when a byte
// has its top bit set or the pointer is null.
int ReadSynchsafeInt(const std::uint8_t* bytes, std::uint32_t* value);
// 1F 8B, method 8, flag bits 5..7 clear, operating system below 14. Needs ten bytes.
int IsGzipHeader(const std::uint8_t* bytes);
