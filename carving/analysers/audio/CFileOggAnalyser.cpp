#include "carving/analysers/audio/CFileOggAnalyser.h"

#include <algorithm>
#include <vector>

#include "carving/analysers/FileBytes.h"
#include "carving/toolkit/LastCarvedFile.h"
#include "engine/search/CRawFileInfo.h"

namespace {

constexpr std::size_t kPageHeader = 27;
constexpr std::uint8_t kFirstPageFlag = 0x02;
// First pages of a grouped stream kept apart by serial number.
constexpr std::size_t kLargestGroup = 64;

}  // namespace

int CFileOggAnalyser::Match(SectorView, CRawFileInfo* record) {
    record->SetTypeId(82);
    return 1;
}

// The pages from the first byte while they follow one another. A stream's
// first page at a sector's start, after the first pages of this file's
// streams, begins a file the raw search carves on its own: the walk ends
// there. (A chained stream that starts inside a sector stays with this file,
// as nothing else would carve it.) A page that starts a sector inside the
// stream sized last is a piece of it and is not walked again.
int CFileOggAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record || !device) return 0;
    if (Session().LastStream().Holds(device, record->GetStartSector())) {
        record->SetSize(0);
        return 0;
    }
    const std::uint64_t limit = Session().CarveLimit(10);
    FileBytes file(device, record->GetStartSector());
    const std::uint32_t s = file.SectorSize();
    std::vector<std::uint32_t> firstPages;  // serial numbers of the streams begun so far
    bool onlyFirstPages = true;
    std::uint64_t p = 0;
    while (p <= limit) {
        const auto page = file.At(p, kPageHeader);
        if (!page || !HasText(*page, 0, "OggS")) break;
        const bool first = (*page->U8(5) & kFirstPageFlag) != 0;
        const std::uint32_t serial = *page->U32(14);
        if (first) {
            const bool known = std::find(firstPages.begin(), firstPages.end(), serial) != firstPages.end();
            if (p != 0 && p % s == 0 && (!onlyFirstPages || known)) break;
            if (firstPages.size() < kLargestGroup) firstPages.push_back(serial);
        } else {
            onlyFirstPages = false;
        }
        const std::uint8_t segments = *page->U8(26);
        const auto table = page->Span(kPageHeader, segments);
        if (!table) break;  // the device ends inside the header
        std::uint64_t body = 0;
        for (const std::uint8_t length : *table) body += length;
        p += kPageHeader + segments + body;
    }
    record->SetSize(static_cast<std::int64_t>(p));
    Session().LastStream().Remember(device, record->GetStartSector(), p);
    return 1;
}
