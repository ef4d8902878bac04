/*
 * Recognises a font from its table directory alone, since no signature is compared: the table
 * count must be plausible and enough tags familiar. The same pass over the directory adds up the
 * file size, so one sector is enough and the device is not read.
 */
#include "carving/analysers/document/FileTTFAnalyser.h"

#include <algorithm>
#include <string_view>

#include "carving/toolkit/CarveBytes.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

namespace {

// With 31 tables the directory takes 12 + 16 * 31 = 508 bytes, so it still fits in a 512-byte
// sector.
constexpr std::uint32_t kMaxTables = 31;
constexpr std::size_t kDirectoryOffset = 12;
constexpr std::size_t kRecordBytes = 16;
constexpr std::string_view kKnownTags[] = {
    "DSIG", "cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post", "OS/2", "cvt ", "EBDT",
    "EBLC", "EBSC", "fpgm", "gasp", "hdmx", "kern", "LTSH", "prep", "PCLT", "VDMX", "vhea", "vmtx"};

}  // namespace

int FileTTFAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const platform::ByteReader reader(sector);
    // A count that cannot be read becomes 0 and fails the range check below.
    const std::uint32_t tables = reader.BE16(4).value_or(0);
    if (tables < 1 || tables > kMaxTables) return 0;
    std::uint64_t size = kDirectoryOffset + kRecordBytes * tables;
    std::uint32_t known = 0;
    for (std::uint32_t i = 0; i < tables; ++i) {
        const std::size_t at = kDirectoryOffset + kRecordBytes * i;
        const auto length = reader.BE32(at + 12);
        // Tests for a length outside the sector, not for a length of zero; an empty table simply
        // adds nothing.
        if (!length) return 0;
        // Widened to 64 bits before the padding is added, so a length near the 32-bit maximum
        // cannot wrap. A 5-byte table counts as 8.
        size += (std::uint64_t{*length} + 3) / 4 * 4;
        if (std::any_of(std::begin(kKnownTags), std::end(kKnownTags),
                        [&](std::string_view tag) { return HasText(sector, at, tag); }))
            ++known;
    }
    // Four known tags out of nine (0.44) fail, five out of ten (0.5) pass.
    if (static_cast<double>(known) / tables < 0.5) return 0;
    if (record) {
        record->SetTypeId(kTypeId);
        record->SetSize(static_cast<std::int64_t>(size));
    }
    return 1;
}
