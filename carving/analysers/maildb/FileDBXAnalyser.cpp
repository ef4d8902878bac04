/*
 * Compares the start of the sector with each known header in turn and takes the size from a field
 * of the same sector. The record is written only once that field has been read, so a refused
 * sector leaves it unchanged.
 */
#include "carving/analysers/maildb/FileDBXAnalyser.h"

#include <array>
#include <string_view>

#include "carving/toolkit/CarveBytes.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

namespace {

using namespace std::string_view_literals;

// The folder and message-store headers of the known versions, then the
// older "JMF6" header (8 bytes).
constexpr std::array kHeaders = {
    "\xCF\xAD\x12\xFE\xC5\xFD\x74\x6F\x66\xE3\xD1\x11\x9A\x4E\x00\xC0"sv,
    "\xCF\xAD\x12\xFE\xC6\xFD\x74\x6F\x66\xE3\xD1\x11\x9A\x4E\x00\xC0"sv,
    "\xCF\xAD\x12\xFE\xC7\xFD\x74\x6F\x66\xE3\xD1\x11\x9A\x4E\x00\xC0"sv,
    "\xCF\xAD\x12\xFE\x30\x9D\xFE\x26\x8F\x1A\xD2\x11\xAA\xBF\x00\x60"sv,
    "JMF6\x03\x00\x10\x00"sv,
};

constexpr std::size_t kSizeField = 124;

}  // namespace

int FileDBXAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    for (std::string_view header : kHeaders) {
        if (!HasText(sector, 0, header)) continue;
        // The field is little-endian and fills bytes 124 to 127; without it a matching header is
        // still refused.
        const auto size = platform::le32(sector, kSizeField);
        if (!size) return 0;
        record->SetTypeId(kTypeId);
        record->SetSize(*size);
        return 1;
    }
    return 0;
}
