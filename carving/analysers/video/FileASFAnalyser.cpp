/*
 * Recognises ASF files, tells their flavour and finds their length. Match needs just the first 16
 * bytes and sets the general type 6, which Analyse then refines through SubType in up to three
 * places: the header's first bytes, the bytes after a short header, and the sector's worth of
 * bytes that closes the header. A walk over the top-level objects adds up their sizes into the
 * record's size.
 */
#include "carving/analysers/video/FileASFAnalyser.h"

#include <algorithm>

#include "carving/analysers/video/AsfGuids.h"
#include "carving/analysers/video/VideoBytes.h"
#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

namespace {

constexpr std::uint64_t kHugeEnd = 100ull << 32;
constexpr std::uint64_t kHugeReplacement = 1ull << 32;
constexpr std::size_t kObjectHeader = 24;  // GUID and 64-bit size

bool Holds(SectorView area, const asf::Guid& guid) { return FindBytes(area, area.size(), guid).has_value(); }

}  // namespace

int FileASFAnalyser::SubType(SectorView area, int typeId, bool* found) {
    const auto props = FindBytes(area, area.size(), asf::kStreamProperties);
    if (found) *found = props.has_value();
    if (!props) return typeId;
    // The search for media types starts at the stream properties, so a media GUID that stands
    // earlier in the area does not count.
    const SectorView rest = area.subspan(*props);
    if (rest.size() <= 16) return typeId;
    const bool video = Holds(rest, asf::kVideoMedia);
    if (video && !Holds(rest, asf::kCommandMedia) && !Holds(rest, asf::kBinaryMedia)) return 8;
    if (!video && Holds(rest, asf::kAudioMedia)) return 7;
    return typeId;
}

int FileASFAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    // The GUID's first four bytes are not compared here; Analyse checks all 16 before it sizes the
    // record.
    if (sector.size() < 16 || !std::equal(asf::kHeaderObject.begin() + 4, asf::kHeaderObject.end(), sector.begin() + 4))
        return 0;
    record->SetTypeId(6);
    record->SetSize(0);
    return 1;
}

int FileASFAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return 0;
    SectorWindow window(device, record->GetStartSector());
    const std::uint64_t end = BytesToDeviceEnd(device, record->GetStartSector()).value_or(0);
    const SectorView head = window.GetSector(0);
    const auto headerSize = platform::le64(head, 16);
    if (!headerSize) return 0;

    // The stream types, from the header's first bytes or the bytes after a short header.
    const std::size_t firstArea = static_cast<std::size_t>(std::min({*headerSize, kClassifyBytes, std::uint64_t{head.size()}}));
    bool found = false;
    record->SetTypeId(SubType(head.first(firstArea), record->GetTypeId(), &found));
    // With a 5000-byte header and a large enough view, this second look covers bytes 5000 to
    // 20479.
    if (!found && *headerSize < kClassifyBytes && *headerSize < head.size()) {
        const std::size_t to = static_cast<std::size_t>(std::min<std::uint64_t>(kClassifyBytes, head.size()));
        const std::size_t from = static_cast<std::size_t>(*headerSize);
        record->SetTypeId(SubType(head.subspan(from, to - from), record->GetTypeId(), nullptr));
    }

    // The Header and Data Objects must follow each other; a Simple Index Object may close the file.
    const std::uint64_t limit = Session().CarveLimit(video::kWalkTimes);
    const std::uint64_t sectorSize = window.SectorSize();
    const asf::Guid* objects[] = {&asf::kHeaderObject, &asf::kDataObject, &asf::kSimpleIndexObject};
    std::uint64_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        const bool optional = i == 2;
        const SectorView at = pos < end ? window.GetSector(pos) : SectorView{};
        const auto size = platform::le64(at, 16);
        const bool same = at.size() >= kObjectHeader && std::equal(objects[i]->begin(), objects[i]->end(), at.begin());
        // Without a Header or Data Object the record is refused, while a missing index leaves pos
        // at the end of the data.
        if (!same || !size || *size < kObjectHeader) {
            if (optional) break;
            return 0;
        }
        if (!video::StepWithin(pos, *size, end)) break;
        // Still plain ASF: a 5000-byte header and 512-byte sectors give bytes 4488 to 4999 a last
        // look.
        if (i == 0 && record->GetTypeId() == 6 && pos >= sectorSize) {
            const SectorView last = window.GetSector(pos - sectorSize);
            record->SetTypeId(SubType(last.first(std::min<std::size_t>(last.size(), sectorSize)), 6, nullptr));
        }
        if (pos > limit) {
            // Past the carve limit, an end above 400 GiB is replaced by 4 GiB; a lower one is
            // kept.
            if (pos > kHugeEnd) pos = kHugeReplacement;
            break;
        }
    }
    record->SetSize(static_cast<std::int64_t>(pos));
    return 1;
}
