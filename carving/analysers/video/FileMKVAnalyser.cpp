/*
 * Finds a Matroska file's length from the view alone: the header's size leads to the Segment, and
 * the Segment's size leads to the end.
 */
#include "carving/analysers/video/FileMKVAnalyser.h"

#include "carving/analysers/video/EbmlVint.h"
#include "carving/analysers/video/VideoBytes.h"
#include "engine/search/CRawFileInfo.h"

namespace {

constexpr std::uint64_t kSegmentId = 0x18538067;

}  // namespace

int FileMKVAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const auto header = ReadEbmlVint(sector, 4);
    if (!header || header->unknown) return 0;
    const std::uint64_t segmentAt = 4 + header->length + header->value;  // no overflow: value < 2^56
    if (segmentAt > kMaxHeaderEnd) return 0;
    const auto at = static_cast<std::size_t>(segmentAt);
    if (video::ReadBE(sector, at, 4) != kSegmentId) return 0;
    const auto segment = ReadEbmlVint(sector, at + 4);
    if (!segment || segment->unknown) return 0;
    // A header size byte of 0xA3 (35) puts the Segment at 40; an 8-byte size field holding 1000
    // then gives 40 + 4 + 8 + 1000 = 1052.
    const auto size = video::AddSize(segmentAt + 4 + segment->length, segment->value);
    if (!size || *size > static_cast<std::uint64_t>(INT64_MAX)) return 0;
    record->SetTypeId(96);
    record->SetSize(static_cast<std::int64_t>(*size));
    return 1;
}
