#include "carving/analysers/image/FilePSPAnalyser.h"

#include <cstring>

#include "carving/analysers/FileBytes.h"
#include "engine/search/CRawFileInfo.h"

namespace {

constexpr char kSignature[] = "Paint Shop Pro Image File\n\x1a\0\0\0\0";  // and the literal's own zero: 32 bytes
constexpr std::uint64_t kSmallestFile = 512;

}  // namespace

int FilePSPAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    static_assert(sizeof(kSignature) == 32);
    if (sector.size() < 32 || std::memcmp(sector.data(), kSignature, 32) != 0) return 0;
    record->SetTypeId(55);
    return 1;
}

int FilePSPAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record || !device) return 0;
    const std::uint64_t limit = Session().CarveLimit();
    FileBytes file(device, record->GetStartSector());
    std::uint64_t p = 36;  // past the signature and the version words
    auto block = file.At(p, 1);
    if (!block) return 0;
    // A block header is "~BK", a zero, a block id and the block's length.
    while (block->BE32(0) == 0x7E424B00u && block->Has(6, 4)) {
        p += 10 + std::uint64_t{*block->U32(6)};
        if (p > limit) break;
        block = file.At(p, 1);
        if (!block) return 0;
    }
    if (p < kSmallestFile) return 0;
    record->SetSize(static_cast<std::int64_t>(p));
    return 1;
}
