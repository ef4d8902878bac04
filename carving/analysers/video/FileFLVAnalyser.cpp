/*
 * Sizes Flash video by stepping from one four-byte field to the next, each of which should repeat
 * the size of the tag before it. Match tests just the signature; Analyse checks the version and
 * the zero first field, then walks until a field or tag does not fit and caps the result at the
 * carve limit and the device's end.
 */
#include "carving/analysers/video/FileFLVAnalyser.h"

#include <algorithm>

#include "carving/analysers/video/VideoBytes.h"
#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"

namespace {

constexpr std::uint64_t kFirstField = 9;  // after the 9-byte file header
constexpr std::uint64_t kTagHeader = 11;

bool IsTagType(std::uint64_t type) { return type == 8 || type == 9 || type == 18; }

}  // namespace

int FileFLVAnalyser::Match(SectorView sector, CRawFileInfo*) { return HasText(sector, 0, "FLV", true) ? 1 : 0; }

int FileFLVAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return 0;
    SectorWindow window(device, record->GetStartSector());
    const SectorView head = window.GetSector(0);
    if (video::ReadBE(head, 3, 1) != 1u || video::ReadBE(head, kFirstField, 4) != 0u) return 0;

    const std::uint64_t limit = Session().CarveLimit(video::kWalkTimes);
    const std::uint64_t deviceEnd = BytesToDeviceEnd(device, record->GetStartSector()).value_or(0);
    std::uint64_t pos = kFirstField, end = kFirstField;
    // With previousData at 1 the first field, which is 0, does not end the walk.
    std::int64_t expected = 0, previousData = 1;
    while (pos <= limit) {
        const SectorView at = window.GetSector(pos);
        const auto field = video::ReadBE(at, 0, 4);
        if (!field) break;
        const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(*field));
        const auto type = video::ReadBE(at, 4, 1);
        const auto data = video::ReadBE(at, 5, 3);
        // A field equal to the last tag's data size, or no tag after it: the file ends after the field.
        if (value == (previousData == 0 ? 1 : previousData) || !type || !data || !IsTagType(*type)) {
            end = pos + 4;
            break;
        }
        bool last = false;
        // A first tag with 100 data bytes sets expected to 111 and moves pos from 9 to 124, where
        // the field should read 111.
        if (value == expected)
            expected = static_cast<std::int64_t>(*data + kTagHeader);
        else if (expected != 0)
            last = true;
        else
            expected = value;
        pos += 4 + kTagHeader + *data;
        end = pos;
        previousData = static_cast<std::int64_t>(*data);
        // A field that differs from the expected size still lets the tag after it count, then ends
        // the walk.
        if (last) break;
    }
    record->SetTypeId(90);
    record->SetSize(static_cast<std::int64_t>(std::min({end, limit, deviceEnd})));
    return 1;
}
