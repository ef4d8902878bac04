// Hand-built samples for the analyser tests: bytes appended in either byte
// order, texts, fills, and a field patched once its value is known.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qvtest {

class SampleBuilder {
public:
    SampleBuilder& Text(std::string_view text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    SampleBuilder& Fill(std::size_t count, std::uint8_t value = 0) {
        bytes_.insert(bytes_.end(), count, value);
        return *this;
    }
    SampleBuilder& U8(std::uint8_t v) { return Fill(1, v); }
    SampleBuilder& Le16(std::uint16_t v) { return Le(v, 2); }
    SampleBuilder& Le32(std::uint32_t v) { return Le(v, 4); }
    SampleBuilder& Be16(std::uint16_t v) { return Be(v, 2); }
    SampleBuilder& Be32(std::uint32_t v) { return Be(v, 4); }
    SampleBuilder& Bytes(const std::vector<std::uint8_t>& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }
    // Pads with `value` up to `size` bytes in all.
    SampleBuilder& PadTo(std::size_t size, std::uint8_t value = 0) {
        if (bytes_.size() < size) Fill(size - bytes_.size(), value);
        return *this;
    }
    void PatchLe32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void PatchBe32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_.at(at + i) = static_cast<std::uint8_t>(v >> (8 * (3 - i)));
    }

    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    SampleBuilder& Le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    SampleBuilder& Be(std::uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }

    std::vector<std::uint8_t> bytes_;
};

// The bytes of a file made by tools: each step's arguments are run in turn
// in one fresh folder, where "@name" in an argument stands for the file of
// that name; the answer is the file `output`. Empty when a step failed (its
// message goes to `error`).
using ToolSteps = std::vector<std::vector<std::string>>;
std::vector<std::uint8_t> MakeWithTools(const ToolSteps& steps, const std::string& output, std::string& error);

}  // namespace qvtest
