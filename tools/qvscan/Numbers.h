// Strict parsing of the tool's numeric arguments.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

namespace qvscan {

// The whole text as a non-negative decimal number, or nullopt.
inline std::optional<std::int64_t> ParseCount(const std::string& text) {
    std::int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || text.empty() || v < 0) return std::nullopt;
    return v;
}

}  // namespace qvscan
