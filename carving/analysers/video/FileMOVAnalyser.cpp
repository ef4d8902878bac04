#include "carving/analysers/video/FileMOVAnalyser.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "carving/analysers/video/VideoBytes.h"
#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"

namespace {

// Brands another analyser takes (compared without case).
constexpr std::array<std::string_view, 8> kOtherBrands = {"ftypisom", "ftyp3gp4", "ftyp3g2a", "ftypmmp4",
                                                          "ftypM4A ", "ftypM4V ", "ftypmp41", "ftypmp42"};
// Atoms accepted at the top level (compared exactly).
constexpr std::array<std::string_view, 11> kAtoms = {"free", "mdat", "pnot", "moov", "wide", "ftyp",
                                                     "mvhd", "trak", "udta", "meta", "mvex"};

// The length of the atom at the view's start when the walk accepts it: a
// listed type and a size that holds the atom's own header (8 bytes, or 16
// with a 64-bit size).
std::optional<std::uint64_t> AtomLength(SectorView atom) {
    const bool listed =
        std::any_of(kAtoms.begin(), kAtoms.end(), [&](std::string_view t) { return HasText(atom, 4, t, true); });
    const auto size = video::ReadBE(atom, 0, 4);
    if (!listed || !size) return std::nullopt;
    if (*size != 1) return *size >= 8 ? size : std::nullopt;
    const auto large = video::ReadBE(atom, 8, 8);
    return large && *large >= 16 ? large : std::nullopt;
}

}  // namespace

int FileMOVAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    if (!HasText(sector, 4, "ftyp", true)) return 0;
    for (std::string_view brand : kOtherBrands)
        if (HasText(sector, 4, brand, false)) return 0;
    record->SetTypeId(42);
    return 1;
}

int FileMOVAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return 0;
    SectorWindow window(device, record->GetStartSector());
    const std::uint64_t end = BytesToDeviceEnd(device, record->GetStartSector()).value_or(0);
    const std::uint64_t limit = Session().CarveLimit(video::kWalkTimes);
    std::uint64_t pos = 0;
    while (pos <= limit && pos < end) {
        const auto length = AtomLength(window.GetSector(pos));
        if (!length) break;
        if (!video::StepWithin(pos, *length, end)) break;
    }
    record->SetSize(static_cast<std::int64_t>(pos));
    return 1;
}
