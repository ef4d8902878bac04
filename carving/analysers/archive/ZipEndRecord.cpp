#include "carving/analysers/archive/ZipEndRecord.h"

#include <algorithm>
#include <string_view>

#include "carving/analysers/archive/ZipRecord.h"
#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "platform/os/ByteReader.h"

namespace {

constexpr std::string_view kEndSignature = "PK\x05\x06";
constexpr std::uint64_t kEndFixed = 22;
constexpr std::uint64_t kCentralFixed = 46;

bool AllZero(SectorView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// The record at `at` when it closes the archive; every read is through the
// window, so the view of the caller is not used after this.
std::optional<ZipEndRecord> ClosingRecord(SectorWindow& window, std::uint64_t at) {
    const SectorView view = window.GetSector(at);
    const platform::ByteReader r(view);
    const auto size = r.U32(12), offset = r.U32(16);
    const auto comment = r.U16(20);
    if (!size || !offset || !comment || view.size() < kEndFixed) return std::nullopt;
    if (*size < kCentralFixed || std::uint64_t{*offset} + *size != at) return std::nullopt;
    ZipEndRecord record{at, kEndFixed + *comment, *offset};
    if (ZipRecordKindOf(window.GetSector(record.directoryOffset)) != ZipRecordKind::Central) return std::nullopt;
    return record;
}

}  // namespace

std::optional<ZipEndRecord> FindZipEndRecord(SectorWindow& window, std::uint64_t from, std::uint64_t bound) {
    const std::uint64_t sectorSize = window.SectorSize();
    for (std::uint64_t pos = from; pos < bound;) {
        const SectorView view = window.GetSector(pos);
        if (view.empty()) return std::nullopt;
        const std::uint64_t sectorEnd = (pos / sectorSize + 1) * sectorSize;
        if (pos % sectorSize == 0 && view.size() >= sectorSize && AllZero(view.first(sectorSize))) return std::nullopt;
        // A signature that starts in this sector, whole: the view holds the
        // next sector's first bytes too (unless the device ends).
        const auto hit = FindBytes(view, static_cast<std::size_t>(sectorEnd - pos + kEndSignature.size() - 1), kEndSignature);
        if (!hit) {
            pos = sectorEnd;
            continue;
        }
        const std::uint64_t at = pos + *hit;
        if (const auto record = ClosingRecord(window, at)) return record;
        pos = at + 1;
    }
    return std::nullopt;
}
