// JPEGs for the scan walk's tests whose entropy-coded data the test writes
// bit by bit with tables of its own, to place a byte, a marker or a code
// exactly where a case needs it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ContentSamples.h"

namespace qvtest {

struct HuffmanSpec {
    std::array<std::uint8_t, 16> counts{};  // codes of each length 1..16
    std::vector<std::uint8_t> values;
};
struct WrittenComponent {
    int h = 1;
    int v = 1;
};
// A baseline JPEG with one quantisation table and one DC and one AC table
// for every component, its scan's MCUs given as strings of '0' and '1'
// (FF bytes stuffed as they are written; each interval padded with ones,
// then its restart marker).
struct WrittenJpeg {
    int width = 8;
    int height = 8;
    std::vector<WrittenComponent> components{WrittenComponent{}};
    HuffmanSpec dc;
    HuffmanSpec ac;
    unsigned restartMcus = 0;
    std::vector<std::string> mcus;
};
FileBytes WriteJpeg(const WrittenJpeg& jpeg);

// The offset of the first scan's entropy-coded data (past its SOS segment).
std::size_t ScanDataStart(const FileBytes& jpeg);

}  // namespace qvtest
