/*
 * Matches two kinds of document header and derives a whole number of 512-byte units as the file's
 * length from the one sector given, without reading the device.
 */
#include "carving/analysers/document/FileLowDocAnalyser.h"

#include "carving/toolkit/CarveBytes.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

namespace {

constexpr std::uint64_t kUnit = 512;

}  // namespace

int FileLowDocAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const platform::ByteReader reader(sector);
    std::uint64_t size = 0;
    if (HasText(sector, 0, {"\xD0\xCF\x11\xE0", 4})) {
        // A compound document asked without the key lookup: its directory
        // sector number stands for its length.
        const auto directory = reader.U32(48);
        // Stops only when the field lies outside the sector; a directory number of 10 gives (10 +
        // 5) * 512 = 7680 bytes.
        if (!directory) return 0;
        size = (std::uint64_t{*directory} + 5) * kUnit;
    } else if (HasText(sector, 0, {"\xDB\xA5\x2D\x00", 4}) ||
               HasText(sector, 0, {"\x94\xA6\x2E\x00", 4})) {
        const auto text = reader.U32(292);
        const auto extra = reader.U16(296);
        if (!text || !extra) return 0;
        // Rounds the sum up to whole units: 1000 + 30 bytes become 1536. A sum of zero stays zero
        // and is turned down below, as is a sector with neither signature.
        size = (std::uint64_t{*text} + *extra + kUnit - 1) / kUnit * kUnit;
    }
    if (size == 0) return 0;
    if (record) {
        record->SetTypeId(kTypeId);
        record->SetSize(static_cast<std::int64_t>(size));
    }
    return 1;
}
