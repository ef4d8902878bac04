/*
 * Sizes a file from its header: HeaderSize computes the length, and Match turns down a sector that
 * gives none or one past the carve limit.
 */
#include "carving/analysers/photo/FileMRWAnalyser.h"

#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

std::optional<std::uint64_t> FileMRWAnalyser::HeaderSize(SectorView sector) {
    const platform::ByteReader r(sector);
    const auto mrmLength = r.BE32(4);
    const auto height = r.BE16(24), width = r.BE16(26);
    const auto bits = r.U8(32);
    if (!mrmLength || !height || !width || !bits) return std::nullopt;
    // Widened to 64 bits before multiplying: 2000 x 3000 pixels at 12 bits give 9000000 bytes.
    return std::uint64_t{*mrmLength} + std::uint64_t{*height} * *width * *bits / 8 + 8;
}

int FileMRWAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const auto size = HeaderSize(sector);
    if (!size || *size > Session().CarveLimit()) return 0;
    if (record) {
        record->SetTypeId(kTypeId);
        record->SetSize(static_cast<std::int64_t>(*size));
    }
    return 1;
}
