// The layout of the three ZIP records every reader of archives steps over:
// local file header, central directory header and end of central directory.
// Their signatures, fixed lengths and field offsets, and the member names
// they hold, read only within the bytes given. The signature carving and the
// preview's member reader both read archives through these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

enum class ZipRecordKind { None, Local, Central, End };

namespace zip_layout {

inline constexpr std::uint32_t kLocalSignature = 0x04034B50;
inline constexpr std::uint32_t kCentralSignature = 0x02014B50;
inline constexpr std::uint32_t kEndSignature = 0x06054B50;

// Local file header: 30 fixed bytes, the name, the extra field, the data.
struct Local {
    static constexpr std::size_t kFixed = 30;
    static constexpr std::size_t kFlags = 6;  // bit 3: sizes follow the data
    static constexpr std::size_t kMethod = 8;
    static constexpr std::size_t kCompressedSize = 18;
    static constexpr std::size_t kUncompressedSize = 22;
    static constexpr std::size_t kNameLength = 26;
    static constexpr std::size_t kExtraLength = 28;
};

// Central directory header: 46 fixed bytes, the name, extra field, comment.
struct Central {
    static constexpr std::size_t kFixed = 46;
    static constexpr std::size_t kMethod = 10;
    static constexpr std::size_t kCompressedSize = 20;
    static constexpr std::size_t kNameLength = 28;
    static constexpr std::size_t kExtraLength = 30;
    static constexpr std::size_t kCommentLength = 32;
    static constexpr std::size_t kLocalOffset = 42;
};

// End of central directory: 22 fixed bytes and the comment.
struct End {
    static constexpr std::size_t kFixed = 22;
    static constexpr std::size_t kEntries = 10;
    static constexpr std::size_t kDirectorySize = 12;
    static constexpr std::size_t kDirectoryOffset = 16;
    static constexpr std::size_t kCommentLength = 20;
};

inline constexpr std::uint16_t kSizesAfterData = 0x0008;

}  // namespace zip_layout

// Which of the three records the bytes' signature names (None for others).
ZipRecordKind ZipRecordKindOf(std::span<const std::uint8_t> bytes);
// The member name of a local file header, cut to the bytes given; nothing
// for other records.
std::optional<std::string_view> ZipLocalName(std::span<const std::uint8_t> bytes);
// The member name of a central directory header, likewise.
std::optional<std::string_view> ZipCentralName(std::span<const std::uint8_t> bytes);
