#include "carving/analysers/video/FileRM_RMVBAnalyser.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "carving/analysers/video/VideoBytes.h"
#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"

namespace {

constexpr std::array<std::string_view, 5> kChunks = {"PROP", "MDPR", "CONT", "DATA", "INDX"};
// The empty index chunk that closes an RMVB file: size 20, version 0, no
// entries, stream 2, no next index.
constexpr std::array<std::uint8_t, 20> kClosingIndex = {'I', 'N', 'D', 'X', 0, 0, 0, 20, 0, 0,
                                                        0,   0,   0,   0,   0, 2, 0, 0,  0, 0};
constexpr std::size_t kBoundarySpan = 64;
constexpr std::uint64_t kWalkTimes = 2 * video::kWalkTimes;


// RM: the chunks after the header chunk, while each is a known one that holds its own header.
std::uint64_t ChunkWalk(SectorWindow& window, SectorView head, std::uint64_t end, std::uint64_t limit) {
    std::uint64_t pos = video::ReadBE(head, 4, 4).value_or(0);
    while (pos < end) {
        const SectorView at = window.GetSector(pos);
        const bool known = std::any_of(kChunks.begin(), kChunks.end(),
                                       [&](std::string_view c) { return HasText(at, 0, c, true); });
        const auto size = video::ReadBE(at, 4, 4);
        if (!known || !size || *size < 8 || !video::StepWithin(pos, *size, end) || pos > limit) break;
    }
    return std::min(pos, end);
}

// RMVB: sector by sector to the one that holds the closing index chunk.
std::uint64_t IndexSearch(SectorWindow& window, std::uint64_t end, std::uint64_t limit) {
    const std::size_t sector = window.SectorSize();
    std::uint64_t pos = 0;
    while (pos <= limit) {
        const SectorView at = window.GetSector(pos);
        if (at.size() < sector) {
            if (pos > 0) pos -= sector;
            break;
        }
        if (!SectorEndsInZeros(at, sector, 4).value_or(false)) {
            pos += sector;  // a sector full of data
            continue;
        }
        if (const auto found = FindBytes(at, sector, kClosingIndex)) {
            pos += *found + kClosingIndex.size();
            break;
        }
        const std::uint64_t from = pos > kBoundarySpan / 2 ? pos - kBoundarySpan / 2 : pos;
        if (FindBytes(window.GetSector(from), kBoundarySpan, kClosingIndex)) {
            pos += sector;
            break;
        }
        pos += sector;
    }
    return std::min(pos, end);
}

}  // namespace

bool FileRM_RMVBAnalyser::DeclaresVideo(SectorView bytes) {
    const auto mdpr = FindBytes(bytes, 1024, "MDPR");
    return mdpr && FindBytes(bytes.subspan(*mdpr), 160, "Video Stream");
}

int FileRM_RMVBAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    video_ = DeclaresVideo(sector);
    record->SetTypeId(video_ ? 95 : 94);
    record->SetSize(0);
    return 1;
}

int FileRM_RMVBAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return 0;
    if (!device) {
        record->SetSize(0);
        return 0;
    }
    SectorWindow window(device, record->GetStartSector());
    const SectorView head = window.GetSector(0);
    if (head.empty()) return 0;
    video_ = DeclaresVideo(head);
    record->SetTypeId(video_ ? 95 : 94);
    const std::uint64_t end = BytesToDeviceEnd(device, record->GetStartSector()).value_or(0);
    const std::uint64_t limit = Session().CarveLimit(kWalkTimes);
    const std::uint64_t size = video_ ? IndexSearch(window, end, limit) : ChunkWalk(window, head, end, limit);
    if (video_ && size == 0) return 0;
    record->SetSize(static_cast<std::int64_t>(size));
    return 1;
}
