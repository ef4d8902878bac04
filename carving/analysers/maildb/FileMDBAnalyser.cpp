#include "carving/analysers/maildb/FileMDBAnalyser.h"

#include <string_view>

#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kJetHeader = "\x00\x01\x00\x00Standard Jet DB\x00"sv;
constexpr std::string_view kAceHeader = "\x00\x01\x00\x00Standard ACE DB\x00"sv;

}  // namespace

int FileMDBAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    if (HasText(sector, 0, kJetHeader)) {
        record->SetTypeId(kTypeId);
        return 1;
    }
    if (HasText(sector, 0, kAceHeader)) {
        record->SetTypeId(kAccdbTypeId);
        return 1;
    }
    return 0;
}

// Pages follow one another until the first empty one (first byte 0) or the
// first that cannot be read; the first page is the header itself.
int FileMDBAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    const auto largest = static_cast<std::int64_t>(Session().CarveLimit());
    SectorWindow window(device, record->GetStartSector());
    std::int64_t position = kPageBytes;
    while (position < kLargestWalk && position <= largest) {
        const SectorView page = window.GetSector(static_cast<std::uint64_t>(position));
        if (page.empty() || page[0] == 0) break;
        position += kPageBytes;
    }
    record->SetSize(position);
    return 1;
}
