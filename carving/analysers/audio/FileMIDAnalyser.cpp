/*
 * Match checks the header chunk in the sector; Analyse then steps from track chunk to track chunk
 * on the device, and the place where the chain breaks becomes the size.
 */
#include "carving/analysers/audio/FileMIDAnalyser.h"

#include <cctype>

#include "carving/analysers/FileBytes.h"
#include "engine/search/CRawFileInfo.h"

namespace {

bool IsTrackChunk(const platform::ByteReader& r) {
    static constexpr char kTrack[] = "mtrk";
    // The caller must supply at least four bytes; Analyse asks for eight. Letter case is ignored.
    for (std::size_t i = 0; i < 4; ++i)
        if (std::tolower(*r.U8(i)) != kTrack[i]) return false;
    return true;
}

}  // namespace

int FileMIDAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const platform::ByteReader r(sector);
    const auto format = r.BE16(8);
    const auto tracks = r.BE16(10);
    if (r.BE32(4) != 6u || !format || *format > 2 || !tracks || *tracks == 0) return 0;
    record->SetTypeId(38);
    return 1;
}

int FileMIDAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record || !device) return 0;
    const std::uint64_t limit = Session().CarveLimit();
    FileBytes file(device, record->GetStartSector());
    std::uint64_t p = 14;  // past the header chunk
    while (p <= limit) {
        const auto chunk = file.At(p, 8);
        if (!chunk || !IsTrackChunk(*chunk)) break;
        // The length excludes the chunk's own 8 bytes: a first track of length 100 moves p from 14
        // to 122.
        p += 8 + std::uint64_t{*chunk->BE32(4)};
    }
    record->SetSize(static_cast<std::int64_t>(p));
    return 1;
}
