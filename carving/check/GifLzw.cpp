#include "carving/check/GifLzw.h"

GifLzw::GifLzw(int codeSize, std::uint64_t pixels)
    : codeSize_(codeSize), pixels_(pixels), clear_(1u << codeSize) {
    for (std::uint32_t i = 0; i < clear_; ++i) length_[i] = 1;
    Reset();
}

void GifLzw::Reset() {
    next_ = clear_ + 2;
    width_ = codeSize_ + 1;
    prev_ = -1;
}

bool GifLzw::Code(std::uint32_t code) {
    if (code == clear_) {
        Reset();
        return true;
    }
    if (code == clear_ + 1) {
        ended_ = true;
        return true;
    }
    // Past the image's last pixel an encoder writes its end code (a clear
    // code at most before it): a code for more pixels is not the image's.
    if (made_ >= pixels_) return false;
    std::uint64_t length = 0;
    if (prev_ < 0) {
        // The first code after a clear is a pixel of its own.
        if (code >= clear_) return false;
        length = 1;
    } else if (code < next_) {
        length = length_[code];
        if (next_ < kTableSize) length_[next_] = static_cast<std::uint16_t>(length_[prev_] + 1);
    } else if (code == next_ && next_ < kTableSize) {
        length = length_[prev_] + 1u;
        length_[next_] = static_cast<std::uint16_t>(length);
    } else {
        return false;
    }
    if (prev_ >= 0 && next_ < kTableSize) {
        ++next_;
        if (next_ == (1u << width_) && width_ < 12) ++width_;
    }
    prev_ = static_cast<std::int32_t>(code);
    made_ += length;
    // A code for pixels past the image's last one is no encoder's.
    return made_ <= pixels_;
}

bool GifLzw::Feed(platform::Bytes block) {
    for (const std::uint8_t byte : block) {
        if (ended_) return true;  // bytes after the end code are not read
        bits_ |= std::uint32_t{byte} << bitCount_;
        bitCount_ += 8;
        while (bitCount_ >= width_ && !ended_) {
            const std::uint32_t code = bits_ & ((1u << width_) - 1);
            bits_ >>= width_;
            bitCount_ -= width_;
            if (!Code(code)) return false;
        }
    }
    return true;
}
