#include "carving/analysers/maildb/FileFCPEVENTAnalyser.h"

#include <optional>
#include <string_view>

#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kHeader = "SQLite format 3\x00"sv;
constexpr std::size_t kPageSizeField = 16;

// The page size of the header: a power of two from 512 to 32768, or 1 for
// 65536. Anything else is no database of this kind (and a size of 0 would
// never move the walk on).
std::optional<std::int64_t> PageSize(SectorView header) {
    const auto field = platform::ByteReader(header).BE16(kPageSizeField);
    if (!field) return std::nullopt;
    if (*field == 1) return 65536;
    if (*field < 512 || (*field & (*field - 1)) != 0) return std::nullopt;
    return *field;
}

// First bytes of the pages a database keeps: b-tree pages (2, 5, 10, 13)
// and the other page kinds the walk lets pass.
bool IsPageStart(std::uint8_t first) {
    switch (first) {
        case 1: case 2: case 4: case 5: case 8: case 10: case 13: return true;
        default: return false;
    }
}

}  // namespace

int FileFCPEVENTAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    if (!HasText(sector, 0, kHeader)) return 0;
    record->SetTypeId(kTypeId);
    return 1;
}

int FileFCPEVENTAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    SectorWindow window(device, record->GetStartSector());
    const SectorView header = window.GetSector(0);
    if (header.empty()) return 0;
    const auto pageSize = PageSize(header);
    if (!pageSize) return 0;
    const std::int64_t page = *pageSize;
    const auto largest = static_cast<std::int64_t>(Session().CarveLimit());
    std::int64_t position = page;
    std::int64_t emptyPages = 0;
    while (position < largest) {
        const SectorView bytes = window.GetSector(static_cast<std::uint64_t>(position));
        if (bytes.empty()) break;
        if (IsPageStart(bytes[0])) {
            position += page;
            emptyPages = 0;
        } else if (bytes[0] == 0) {
            position += page;
            if (++emptyPages > kMostEmptyPages) break;
        } else {
            break;
        }
    }
    record->SetTypeId(kTypeId);
    record->SetSize(position - page * emptyPages);
    return 1;
}
