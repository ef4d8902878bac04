// Builds container samples byte by byte for the video analyser tests: text,
// big- and little-endian fields, runs of a byte, and patches of fields whose
// value is known only later.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qvtest {

class ByteBuilder {
public:
    ByteBuilder& Text(std::string_view text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    ByteBuilder& Raw(std::initializer_list<std::uint8_t> raw) {
        bytes_.insert(bytes_.end(), raw.begin(), raw.end());
        return *this;
    }
    ByteBuilder& Append(const std::vector<std::uint8_t>& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }
    ByteBuilder& BE(std::uint64_t value, int width) {
        for (int i = width - 1; i >= 0; --i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return *this;
    }
    ByteBuilder& LE(std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return *this;
    }
    ByteBuilder& Fill(std::size_t count, std::uint8_t value = 0) {
        bytes_.insert(bytes_.end(), count, value);
        return *this;
    }
    // Zeros up to the next multiple of `unit`.
    ByteBuilder& PadTo(std::size_t unit) { return Fill((unit - bytes_.size() % unit) % unit); }
    ByteBuilder& PatchBE(std::size_t at, std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) bytes_[at + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
        return *this;
    }
    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    operator std::vector<std::uint8_t>() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace qvtest
