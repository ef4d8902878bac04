/*
 * Sizes an icon or cursor from the directory in its first sector alone: each 16-byte entry must
 * pass its checks before its image length is added, and the record is written only after all have
 * passed.
 */
#include "carving/analysers/image/FileICOAnalyser.h"

#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

namespace {

constexpr std::uint32_t kLargestImage = 10485760;   // bytes of one image, and its furthest position
constexpr std::uint64_t kLargestFile = 1048576;

}  // namespace

int FileICOAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const platform::ByteReader r(sector);
    const auto kind = r.U16(2);
    const auto count = r.U16(4);
    if (!kind || !count || *count < 1 || *count > 16) return 0;
    std::uint64_t size = 6;
    for (std::size_t i = 0; i < *count; ++i) {
        const auto entry = r.Sub(6 + 16 * i, 16);
        if (!entry || entry->U8(3) != 0 || *entry->U16(6) > 256) return 0;
        const std::uint32_t bytes = *entry->U32(8);
        if (bytes > kLargestImage || *entry->U32(12) > kLargestImage) return 0;
        // Two images of 1000 and 3000 bytes give 6 + 1016 + 3016 = 4038.
        size += bytes + 16;
    }
    if (size > kLargestFile) return 0;
    record->SetTypeId(*kind == 1 ? 34 : 20);
    record->SetSize(static_cast<std::int64_t>(size));
    return 1;
}
