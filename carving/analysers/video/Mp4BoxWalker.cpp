#include "carving/analysers/video/Mp4BoxWalker.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "carving/analysers/video/VideoBytes.h"
#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"

namespace {

constexpr std::array<std::string_view, 6> kTopLevel = {"mdat", "moov", "free", "moof", "mfra", "uuid"};

// The type is looked for at byte 4 and, failing that, at byte 12.
bool HasType(SectorView box, std::string_view type) {
    return HasText(box, 4, type, false) || HasText(box, 12, type, false);
}

bool IsTopLevel(SectorView box) {
    return std::any_of(kTopLevel.begin(), kTopLevel.end(), [&](std::string_view t) { return HasType(box, t); });
}

// The length of the box at the view's start when it is one the walk accepts.
std::optional<std::uint64_t> AcceptedLength(SectorView box) {
    const auto size = Mp4BoxWalker::ReadBoxSize(box);
    if (!size) return std::nullopt;
    if (*size == 1) {
        if (!HasType(box, "mdat")) return std::nullopt;
        return Mp4BoxWalker::ReadLargeSize(box);
    }
    if (!IsTopLevel(box)) return std::nullopt;
    return *size;
}

}  // namespace

std::optional<std::uint32_t> Mp4BoxWalker::ReadBoxSize(SectorView box) {
    const auto size = video::ReadBE(box, 0, 4);
    if (!size || *size > INT32_MAX || (*size != 1 && *size < 8)) return std::nullopt;
    return static_cast<std::uint32_t>(*size);
}

std::optional<std::uint64_t> Mp4BoxWalker::ReadLargeSize(SectorView box) {
    const auto size = video::ReadBE(box, 8, 8);
    if (!size || *size > static_cast<std::uint64_t>(INT64_MAX) || *size < 16) return std::nullopt;
    return size;
}

int Mp4BoxWalker::Walk(CRawFileInfo* record, IStorageDevice* device, std::uint64_t limit) {
    ranPastEnd_ = false;
    if (!record) return 0;
    SectorWindow window(device, record->GetStartSector());
    const std::uint64_t end = BytesToDeviceEnd(device, record->GetStartSector()).value_or(0);
    const auto first = ReadBoxSize(window.GetSector(0));
    if (!first || *first == 1) return 0;
    std::uint64_t pos = *first;
    for (int budget = kBoxBudget; budget > 0 && pos <= limit && pos < end; --budget) {
        const auto length = AcceptedLength(window.GetSector(pos));
        if (!length) break;
        if (!video::StepWithin(pos, *length, end)) {
            ranPastEnd_ = true;
            break;
        }
    }
    record->SetSize(static_cast<std::int64_t>(std::min(pos, end)));
    return 1;
}
