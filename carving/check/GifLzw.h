// The LZW code stream of one GIF image, fed a sub-block at a time: every
// code must name an entry the decoder has or is about to make, the codes
// must give every pixel of the image, no more, and after the last pixel
// only the end code (a clear code at most before it) may come. Only each
// entry's length is kept
// (the pixels themselves are not made), so the work follows the codes, not
// the pixels, and the memory is a fixed table.
#pragma once

#include <array>
#include <cstdint>

#include "platform/os/ByteReader.h"

class GifLzw {
public:
    // `codeSize`: the image's minimum code size (2..8); `pixels`: width times height.
    GifLzw(int codeSize, std::uint64_t pixels);

    // Decodes the codes in one sub-block's bytes; false at a code no
    // decoder could take (the data is not the image's).
    bool Feed(platform::Bytes block);
    // Whether the codes gave every pixel of the image.
    bool Complete() const { return made_ >= pixels_; }

private:
    static constexpr int kTableSize = 4096;
    bool Code(std::uint32_t code);
    void Reset();

    int codeSize_;
    std::uint64_t pixels_;
    std::uint64_t made_ = 0;
    std::uint32_t clear_;
    std::uint32_t next_ = 0;
    int width_ = 0;
    std::int32_t prev_ = -1;
    bool ended_ = false;
    std::uint32_t bits_ = 0;
    int bitCount_ = 0;
    std::array<std::uint16_t, kTableSize> length_{};
};
