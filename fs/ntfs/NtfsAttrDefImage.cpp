/*
 * Builds the $AttrDef image from a table of attribute definitions. Each row is written field by
 * field into a zeroed array at a fixed stride, and the getter hands out a view of the one array it
 * keeps for the life of the program.
 */
#include "fs/ntfs/NtfsAttrDefImage.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

struct AttrDefEntry {
    std::u16string_view name;
    std::uint32_t type;
    std::uint32_t flags;
    std::int64_t minSize;
    std::int64_t maxSize;  // -1: no limit
};

constexpr AttrDefEntry kEntries[] = {
    {u"$STANDARD_INFORMATION", 0x10, 0x40, 48, 72},
    {u"$ATTRIBUTE_LIST", 0x20, 0x80, 0, -1},
    {u"$FILE_NAME", 0x30, 0x42, 68, 578},
    {u"$OBJECT_ID", 0x40, 0x40, 0, 256},
    {u"$SECURITY_DESCRIPTOR", 0x50, 0x80, 0, -1},
    {u"$VOLUME_NAME", 0x60, 0x40, 2, 256},
    {u"$VOLUME_INFORMATION", 0x70, 0x40, 12, 12},
    {u"$DATA", 0x80, 0, 0, -1},
    {u"$INDEX_ROOT", 0x90, 0x40, 0, -1},
    {u"$INDEX_ALLOCATION", 0xA0, 0x80, 0, -1},
    {u"$BITMAP", 0xB0, 0x80, 0, -1},
    {u"$REPARSE_POINT", 0xC0, 0x80, 0, 16384},
    {u"$EA_INFORMATION", 0xD0, 0x40, 8, 8},
    {u"$EA", 0xE0, 0, 0, 65536},
    {u"$LOGGED_UTILITY_STREAM", 0x100, 0x80, 0, 65536},
};

// Entry layout: the name (64 UTF-16 units, zero-padded), then type, display
// rule, collation rule and flags (u32 each), minimum and maximum size (i64).
constexpr std::size_t kTypeOffset = 128;
// The display and collation rules at 132 and 136 are not written and stay zero.
constexpr std::size_t kFlagsOffset = 140;
constexpr std::size_t kMinOffset = 144;
constexpr std::size_t kMaxOffset = 152;

// Writes the low byte first whatever the host's byte order: 578 (0x242) in 8 bytes is 42 02 and
// six zeros.
void PutLE(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::array<std::uint8_t, kNtfsAttrDefImageSize> MakeImage() {
    std::array<std::uint8_t, kNtfsAttrDefImageSize> image{};
    std::uint8_t* entry = image.data();
    for (const AttrDefEntry& e : kEntries) {
        // Nothing checks the length: a name over 64 units would run into the type field.
        for (std::size_t i = 0; i < e.name.size(); ++i) PutLE(entry + 2 * i, e.name[i], 2);
        PutLE(entry + kTypeOffset, e.type, 4);
        PutLE(entry + kFlagsOffset, e.flags, 4);
        PutLE(entry + kMinOffset, static_cast<std::uint64_t>(e.minSize), 8);
        // The limit -1 becomes eight FF bytes.
        PutLE(entry + kMaxOffset, static_cast<std::uint64_t>(e.maxSize), 8);
        // Fifteen rows end at byte 2400. The image has room for 16; a 17th would be written past
        // its end.
        entry += kNtfsAttrDefEntrySize;
    }
    return image;
}

}  // namespace

ntfs::Bytes GetNTFSAttrDefImage() {
    static const auto image = MakeImage();
    return image;
}
