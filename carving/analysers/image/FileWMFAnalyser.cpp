#include "carving/analysers/image/FileWMFAnalyser.h"

#include <optional>

#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

namespace {

// The file's length from a plain metafile header (type 1, header size 9).
std::optional<std::uint64_t> PlainLength(const platform::ByteReader& r) {
    if (r.U32(0) != 0x00090001u || r.U16(16) != 0) return std::nullopt;
    return 2 * std::uint64_t{*r.U32(6)};
}

// The file's length from a placeable header: its checksum is the XOR of
// the ten words before it, and a plain header follows at 22.
std::optional<std::uint64_t> PlaceableLength(const platform::ByteReader& r) {
    if (r.U32(0) != 0x9AC6CDD7u || r.U16(4) != 0 || !r.Has(0, 40)) return std::nullopt;
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < 20; i += 2) sum ^= *r.U16(i);
    if (sum != *r.U16(20) || *r.U32(16) != 0 || *r.U32(22) != 0x00090001u || *r.U16(38) != 0) return std::nullopt;
    return 22 + 2 * std::uint64_t{*r.U32(28)};
}

}  // namespace

int FileWMFAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const platform::ByteReader r(sector);
    auto length = PlainLength(r);
    if (!length) length = PlaceableLength(r);
    if (!length) return 0;
    record->SetTypeId(70);
    record->SetSizeAsStated(static_cast<std::int64_t>(*length));
    return 1;
}
