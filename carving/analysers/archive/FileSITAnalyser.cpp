#include "carving/analysers/archive/FileSITAnalyser.h"

#include <algorithm>
#include <array>
#include <climits>

#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

namespace {

constexpr int kSitType = 92;
constexpr int kSitxType = 93;
constexpr std::uint64_t kLimitTimes = 10;
constexpr std::array<std::uint8_t, 3> kMarkerStart = {0x02, 0xD7, 0x0A};
constexpr std::array<std::uint8_t, 4> kMarkerEnd = {0x98, 0xF6, 0x42, 0x88};
constexpr std::size_t kLookBack = 16;

// Whether the marker's second part stands 4 bytes after `at`.
bool MarkerEndsAt(SectorView view, std::size_t at) {
    return at + 8 <= view.size() && std::equal(kMarkerEnd.begin(), kMarkerEnd.end(), view.begin() + at + 4);
}

// Bytes that follow the eight of the marker, by its variable byte.
std::uint64_t MarkerTail(std::uint8_t variable) { return variable == 0x19 ? 4 : variable == 0x3B ? 5 : 6; }

// The end of a StuffIt X archive: the first zero-ended sector that holds the
// marker's start (or, just before it, a whole marker running into it).
std::uint64_t ScanForSitxEnd(SectorWindow& window, std::uint64_t limit) {
    const std::uint32_t sectorSize = window.SectorSize();
    std::uint64_t position = 0;
    for (; position <= limit; position += sectorSize) {
        const SectorView view = window.GetSector(position);
        const auto zeroEnd = SectorEndsInZeros(view, sectorSize, 2);
        if (!zeroEnd) break;
        if (!*zeroEnd) continue;
        if (const auto at = FindBytes(view, sectorSize, kMarkerStart)) {
            if (!MarkerEndsAt(view, *at)) return position;
            return position + *at + 8 + MarkerTail(view[*at + 3]);
        }
        const std::uint64_t from = position > kLookBack ? position - kLookBack : position;
        const SectorView back = window.GetSector(from);
        const auto at = FindBytes(back, 2 * kLookBack, kMarkerStart);
        if (at && MarkerEndsAt(back, *at)) return position + sectorSize;
    }
    return position;
}

}  // namespace

int FileSITAnalyser::Match(SectorView sector, CRawFileInfo*) {
    return sector.size() >= 7 && sector[4] == 0x66 && sector[5] == 0x49 && sector[6] == 0x74 ? 1 : 0;
}

int FileSITAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return 0;
    if (!device) {
        record->SetSize(0);
        return 0;
    }
    SectorWindow window(device, record->GetStartSector());
    const SectorView first = window.GetSector(0);
    const platform::ByteReader r(first);
    const std::uint64_t limit = Session().CarveLimit(kLimitTimes);
    const auto kind = r.U8(7);
    if (kind == std::uint8_t{' '}) {
        const auto length = r.BE32(84);
        if (!length) return 0;
        record->SetTypeId(kSitType);
        // A length of 2^31 or more counts as beyond the limit, whatever the limit.
        const bool beyond = *length >= 0x80000000u || *length >= limit;
        record->SetSize(static_cast<std::int64_t>(beyond ? limit : *length));
        return 1;
    }
    if (kind == std::uint8_t{'!'}) {
        record->SetTypeId(kSitxType);
        record->SetSize(static_cast<std::int64_t>(std::min<std::uint64_t>(ScanForSitxEnd(window, limit), INT64_MAX)));
        return 1;
    }
    if (!first.empty()) record->SetSize(0);
    return 0;
}
