// The pieces of a JPEG written by hand: a marker segment, and entropy-coded
// bits, most significant first, each whole 0xFF byte stuffed with a zero.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/ContentSamples.h"

namespace qvtest {

inline void JpegMarker(FileBytes& out, std::uint8_t code, const FileBytes& body) {
    out.push_back(0xFF);
    out.push_back(code);
    const std::size_t length = body.size() + 2;
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), body.begin(), body.end());
}

class JpegScanWriter {
public:
    explicit JpegScanWriter(FileBytes& out) : out_(out) {}
    void Put(std::uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = static_cast<std::uint8_t>((byte_ << 1) | ((bits >> i) & 1));
            if (++filled_ == 8) Emit();
        }
    }
    // Bits given as a string of '0' and '1'.
    void Put(const std::string& bits) {
        for (char c : bits) Put(c == '1' ? 1 : 0, 1);
    }
    // The last byte padded with ones.
    void Flush() {
        while (filled_ != 0) Put(1, 1);
    }

private:
    void Emit() {
        out_.push_back(byte_);
        if (byte_ == 0xFF) out_.push_back(0);
        byte_ = 0;
        filled_ = 0;
    }
    FileBytes& out_;
    std::uint8_t byte_ = 0;
    int filled_ = 0;
};

}  // namespace qvtest
