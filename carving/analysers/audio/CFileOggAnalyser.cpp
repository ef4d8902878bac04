#include "carving/analysers/audio/CFileOggAnalyser.h"

#include "carving/analysers/FileBytes.h"
#include "engine/ScanSettings.h"
#include "engine/search/CRawFileInfo.h"

namespace {

constexpr std::size_t kPageHeader = 27;

}  // namespace

int CFileOggAnalyser::Match(SectorView, CRawFileInfo* record) {
    record->SetTypeId(82);
    return 1;
}

int CFileOggAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record || !device) return 0;
    const std::uint64_t limit = 10 * static_cast<std::uint64_t>(ScanSettings::Instance().maxCarvedFileSize);
    FileBytes file(device, record->GetStartSector());
    std::uint64_t p = 0;
    while (p <= limit) {
        const auto page = file.At(p, kPageHeader);
        if (!page || !HasText(*page, 0, "OggS")) break;
        const std::uint8_t segments = *page->U8(26);
        const auto table = page->Span(kPageHeader, segments);
        if (!table) break;  // the device ends inside the header
        std::uint64_t body = 0;
        for (const std::uint8_t length : *table) body += length;
        p += kPageHeader + segments + body;
    }
    record->SetSize(static_cast<std::int64_t>(p));
    return 1;
}
