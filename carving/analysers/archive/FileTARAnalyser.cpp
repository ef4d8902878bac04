#include "carving/analysers/archive/FileTARAnalyser.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"

namespace {

constexpr std::uint64_t kBlock = 512;
constexpr std::size_t kMagicOffset = 257;
constexpr std::string_view kMagic = "ustar";
constexpr std::size_t kSizeOffset = 124;
constexpr std::size_t kSizeDigits = 11;

bool HasMagic(SectorView block) {
    return block.size() >= kMagicOffset + kMagic.size() &&
           std::equal(kMagic.begin(), kMagic.end(), block.begin() + kMagicOffset);
}

// A block counts as a header unless it starts with a printable byte and
// lacks the magic (an old-style header starts with its name, a zero block
// with 0); a block cut short by the device's end is none.
bool IsHeader(SectorView block) {
    if (block.size() < kBlock) return false;
    return !(block[0] >= 0x21 && block[0] <= 0x7F && !HasMagic(block));
}

// The size field: eleven octal digits, a non-digit counting as 0.
std::uint64_t MemberSize(SectorView block) {
    std::uint64_t size = 0;
    for (std::size_t i = 0; i < kSizeDigits; ++i) {
        const std::uint8_t c = block[kSizeOffset + i];
        size = size * 8 + (c >= '0' && c <= '7' ? c - '0' : 0);
    }
    return size;
}

}  // namespace

int FileTARAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    if (!HasMagic(sector)) return 0;
    if (record) record->SetTypeId(GetTypeId());
    return 1;
}

int FileTARAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return 0;
    SectorWindow window(device, record->GetStartSector());
    SectorView view = window.GetSector(0);
    if (view.empty()) return 0;
    const std::uint64_t limit = Session().CarveLimit(1);
    std::uint64_t position = 0;
    // Every step passes at least one block: the walk only moves forward.
    for (;;) {
        if (!IsHeader(view)) {
            if (position == 0) return 0;
            break;
        }
        position += kBlock;
        const std::uint64_t size = MemberSize(view);
        if (size == 0) break;
        position += (size + kBlock - 1) / kBlock * kBlock;
        if (position > limit) break;
        view = window.GetSector(position);
        if (view.empty()) break;
    }
    record->SetSize(static_cast<std::int64_t>(std::min<std::uint64_t>(position, INT64_MAX)));
    return 1;
}
