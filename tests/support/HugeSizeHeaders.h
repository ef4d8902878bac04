// File headers whose size field claims about 4 GiB (0xFFFFFFF0 bytes), far
// past any small test image: AU audio, a BMP picture and a CAB archive, each
// as their analysers accept it. Header-only, shared by the tests and the
// deep-pass fuzz target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

struct HugeSizeHeader {
    std::string extension;  // of the recovered file, upper case
    std::vector<std::uint8_t> bytes;
};

inline const std::vector<HugeSizeHeader>& HugeSizeHeaders() {
    static const std::vector<HugeSizeHeader> headers = {
        // ".snd", data offset 24, data size 0xFFFFFFF0, 16-bit linear, 8000 Hz, mono (big-endian).
        {"AU", {'.', 's', 'n', 'd', 0, 0, 0, 24, 0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 0, 3, 0, 0, 0x1F, 0x40, 0, 0, 0, 1}},
        // "BM", file size 0xFFFFFFF0, reserved 0, pixels at 54, a 40-byte info header.
        {"BMP", {'B', 'M', 0xF0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0}},
        // "MSCF", cabinet size 0xFFFFFFF0, first file entry at 44, version 1.3.
        {"CAB", {'M', 'S', 'C', 'F', 0, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 44, 0, 0, 0, 0, 0, 0, 0, 3, 1}},
    };
    return headers;
}

}  // namespace qvtest
