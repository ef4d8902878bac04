// The shared pieces of the content-check tables: a case (bytes and what the
// check must say of them), the check run as the scans reach it (through the
// carving services), and the damage shapes a file read over the wrong
// clusters takes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/content/ContentCheck.h"
#include "tests/support/ContentSamples.h"

namespace qvtest {

struct ContentCase {
    std::string name;
    FileBytes bytes;
    ContentVerdict verdict;
    // For kBroken: the range [stopsFrom, stopsTo] stopsAt must lie in; both
    // -1 when the check cannot say. For kStructureOnly: the range
    // unknownTailAt must lie in (a format followed by bytes that are not
    // its); both -1 when there must be none.
    std::int64_t stopsFrom = -1;
    std::int64_t stopsTo = -1;
};

ContentCheckResult CheckBytes(const FileBytes& bytes);
// Runs every case; `format` is the name an identified file's result gives.
void ExpectCases(const std::vector<ContentCase>& cases, const std::string& format);

// A copy with the byte at `at` inverted.
FileBytes Flipped(FileBytes bytes, std::size_t at);
// The first `size` bytes.
FileBytes Cut(FileBytes bytes, std::size_t size);
// A copy with `block` written over the bytes from `at` (the shape of a file
// read over a cluster that now holds other data).
FileBytes Overwritten(FileBytes bytes, std::size_t at, const FileBytes& block);
// The bytes with `block` after them (slack of the last cluster, or another
// file's start).
FileBytes Followed(FileBytes bytes, const FileBytes& block);
// `size` bytes of seeded noise, and of zeros.
FileBytes Noise(std::size_t size, std::uint32_t seed);
FileBytes Zeros(std::size_t size);

}  // namespace qvtest
