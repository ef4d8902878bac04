/*
 * Accepts a sector by its big-endian header fields and states the size from them, without reading
 * further.
 */
#include "carving/analysers/audio/FileAUAnalyser.h"

#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

namespace {

constexpr std::uint32_t kSmallestHeader = 24;
constexpr std::uint32_t kUnknownLength = 0xFFFFFFFF;

}  // namespace

int FileAUAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const platform::ByteReader r(sector);
    const auto offset = r.BE32(4);
    const auto size = r.BE32(8);
    if (!offset || !size || *offset < kSmallestHeader || *size == kUnknownLength) return 0;
    record->SetTypeId(9);
    // The sum is made in 64 bits, since two 32-bit fields can overflow 32.
    record->SetSizeAsStated(std::int64_t{*offset} + *size);
    return 1;
}
