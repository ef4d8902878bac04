// A raw deflate stream in a checked file inflated to its end without
// keeping the output: how many bytes it takes, how many it gives, their
// CRC-32. Output goes through a small buffer.
#pragma once

#include <cstdint>

#include "carving/check/CheckedBytes.h"

// The work of giving one byte (inflating it and its CRC cost a few times a
// byte read): a check inflates at most a quarter of its work bound.
constexpr std::uint64_t kInflatedByteWork = 4;

struct InflateResult {
    enum class Outcome : std::uint8_t { kEnded, kCorrupt, kReadFault };
    Outcome outcome = Outcome::kCorrupt;
    std::uint64_t packed = 0;   // bytes of the stream (kEnded), or read before the fault
    std::uint64_t size = 0;     // bytes it gave
    std::uint32_t crc = 0;      // of those
};

// Inflates from `at` reading at most `limit` bytes (the file's end bounds it
// too): kCorrupt when the stream is bad or does not end within them;
// kReadFault when a read failed or the bytes it gave passed the check's work
// bound (the fault is kept in `bytes`). A zlib-wrapped stream (`zlibWrapped`)
// ends only when its Adler-32 matches.
InflateResult InflateRun(CheckedBytes& bytes, std::int64_t at, std::uint64_t limit, bool zlibWrapped = false);
