/*
 * Checks the marker's closing bytes, then sizes the archive by summing the block lengths
 * ParseRarBlock reports. Analyse needs a valid block after the marker and readable bytes after
 * that block; from there it goes on until a block does not parse or the limit is passed. The
 * record gets its size only at the end, so a failed read leaves it as it was.
 */
#include "carving/analysers/archive/FileRARAnalyser.h"

#include <algorithm>
#include <array>
#include <climits>

#include "carving/analysers/archive/RarBlock.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"

namespace {

constexpr int kRarType = 58;
constexpr std::size_t kMarkerBytes = 7;
constexpr std::uint64_t kWalkTimes = 200;
constexpr std::array<std::uint8_t, 7> kEndBlock = {0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00};

bool StartsWithEndBlock(SectorView view) {
    return view.size() >= kEndBlock.size() && std::equal(kEndBlock.begin(), kEndBlock.end(), view.begin());
}

}  // namespace

int FileRARAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    if (sector.size() < kMarkerBytes || sector[4] != 0x1A || sector[5] != 0x07 || sector[6] != 0x00) return 0;
    if (record) record->SetTypeId(kRarType);
    return 1;
}

int FileRARAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return 0;
    SectorWindow window(device, record->GetStartSector());
    const SectorView first = window.GetSector(0);
    std::uint64_t length = 0;
    if (first.size() <= kMarkerBytes || !ParseRarBlock(first.subspan(kMarkerBytes), length)) return 0;
    // Positions count from the file's start, marker included: a first block of 13 bytes ends at
    // 20.
    std::uint64_t position = kMarkerBytes + length;
    SectorView view = window.GetSector(position);
    if (view.empty()) return 0;
    const std::uint64_t limit = Session().CarveLimit(kWalkTimes);
    // Every block is at least seven bytes long: the walk only moves forward.
    while (ParseRarBlock(view, length)) {
        position += length;
        if (position > limit) break;
        view = window.GetSector(position);
        if (view.empty()) return 0;
    }
    // Fetched again because a walk stopped by the limit has moved the position without loading a
    // new view.
    if (StartsWithEndBlock(window.GetSector(position))) position += kEndBlock.size();
    record->SetSize(static_cast<std::int64_t>(std::min<std::uint64_t>(position, INT64_MAX)));
    return 1;
}
