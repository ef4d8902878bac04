/*
 * Matches the opening bytes of the stream, then finds the size by a forward scan, sector by
 * sector, for the trailer. Analyse takes the scan's limit from the session and stores what
 * ScanForTrailer returns. A scan that finds no trailer still gives a size, the place where it
 * stopped.
 */
#include "carving/analysers/archive/FileDMGAnalyser.h"

#include <algorithm>
#include <array>
#include <climits>

#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"

namespace {

constexpr std::array<std::uint8_t, 10> kStart = {0x42, 0x5A, 0x68, 0x31, 0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
constexpr std::array<std::uint8_t, 4> kTrailer = {0x6B, 0x6F, 0x6C, 0x79};
constexpr std::uint64_t kTrailerBytes = 512;
constexpr std::uint64_t kNoLookBackBefore = 10240;
constexpr std::uint64_t kLimitTimes = 10;

bool StartsWith(SectorView view, SectorView prefix) {
    return view.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), view.begin());
}

std::uint64_t ScanForTrailer(SectorWindow& window, std::uint64_t limit) {
    const std::uint32_t sectorSize = window.SectorSize();
    std::uint64_t position = 0;
    for (; position <= limit; position += sectorSize) {
        const SectorView view = window.GetSector(position);
        if (view.size() < sectorSize) break;
        // Sectors without eight zero bytes at the end are passed over before any search for the
        // trailer.
        if (!SectorEndsInZeros(view, sectorSize, 8).value_or(false)) continue;
        if (StartsWith(view, kTrailer)) return position + kTrailerBytes;
        // A trailer that begins inside the previous sector runs over into this one. With 512-byte
        // sectors, position 20480 and a match at 100, the end is 19968 + 100 + 512 = 20580.
        if (position > kNoLookBackBefore && position > sectorSize) {
            const SectorView previous = window.GetSector(position - sectorSize);
            if (previous.size() < sectorSize) continue;
            if (const auto at = FindBytes(previous, sectorSize, kTrailer))
                return position - sectorSize + *at + kTrailerBytes;
        }
    }
    // Reached past the limit or at the first sector that cannot be read whole, so the size counts
    // the whole sectors before it.
    return position;
}

}  // namespace

int FileDMGAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    if (!StartsWith(sector, kStart)) return 0;
    if (record) record->SetTypeId(GetTypeId());
    return 1;
}

int FileDMGAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record || !device) return 0;
    SectorWindow window(device, record->GetStartSector());
    const std::uint64_t size = ScanForTrailer(window, Session().CarveLimit(kLimitTimes));
    record->SetTypeId(GetTypeId());
    record->SetSize(static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX)));
    return 1;
}
