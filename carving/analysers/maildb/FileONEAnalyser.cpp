/*
 * Compares twelve bytes from byte 4 on, then sets type and size from the same sector.
 */
#include "carving/analysers/maildb/FileONEAnalyser.h"

#include <string_view>

#include "carving/toolkit/CarveBytes.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kGuidRest = "\x8C\xD8\xA7\x4D\xAE\xB1\x53\x78\xD0\x29\x96\xD3"sv;
constexpr std::size_t kSizeField = 196;
constexpr std::uint32_t kLargestTrusted = 0x40000000;
constexpr std::int64_t kGuessedSize = 3145728;

}  // namespace

int FileONEAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    if (!HasText(sector, 4, kGuidRest)) return 0;
    // A field that cannot be read counts as 0 and so gets the guessed size; 0x40000000 itself is
    // still taken as stated.
    const std::uint32_t field = platform::le32(sector, kSizeField).value_or(0);
    record->SetTypeId(kTypeId);
    record->SetSize(field == 0 || field > kLargestTrusted ? kGuessedSize : field);
    return 1;
}
