// Small header tests the analysers share: the ID3v2 synchsafe integer and
// the gzip member header (the pattern search is in CarveBytes).
#pragma once

#include <cstdint>

// Four bytes of seven bits each, high first; 0 (value untouched) when a byte
// has its top bit set or the pointer is null.
int ReadSynchsafeInt(const std::uint8_t* bytes, std::uint32_t* value);
// 1F 8B, method 8, flag bits 5..7 clear, operating system below 14. Needs ten bytes.
int IsGzipHeader(const std::uint8_t* bytes);
