#include "carving/analysers/maildb/FilePSTAnalyser.h"

#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

namespace {

constexpr std::uint8_t kFormat32 = 14;
constexpr std::uint8_t kFormat64 = 23;
constexpr std::int64_t kUnknownFormatSize = 1048576;

}  // namespace

// Reached only through the "!BDN" key: no test beyond it.
int FilePSTAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const platform::ByteReader header(sector);
    std::int64_t size = kUnknownFormatSize;
    const std::uint8_t format = header.U8Or(10);
    if (format == kFormat32) {
        size = header.U32Or(168);
    } else if (format == kFormat64) {
        // Above the signed range is past any carved file: SetSize caps it.
        const std::uint64_t end = header.U64Or(184);
        size = end > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(end);
    }
    record->SetTypeId(kTypeId);
    record->SetSize(size);
    return 1;
}
