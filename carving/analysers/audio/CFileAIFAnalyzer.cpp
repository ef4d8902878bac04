/*
 * Accepts a sector with AIF at byte 8, which fits both AIFF and AIFC, and takes the file's size
 * from the big-endian field at byte 4.
 */
#include "carving/analysers/audio/CFileAIFAnalyzer.h"

#include "carving/analysers/FileBytes.h"
#include "engine/search/CRawFileInfo.h"

namespace {

bool IsAiffForm(const platform::ByteReader& r) { return HasText(r, 8, "AIF"); }

}  // namespace

int CFileAIFAnalyzer::Match(SectorView sector, CRawFileInfo* record) {
    if (!IsAiffForm(platform::ByteReader(sector))) return 0;
    record->SetTypeId(80);
    return 1;
}

int CFileAIFAnalyzer::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record || !device) return 0;
    FileBytes file(device, record->GetStartSector());
    const auto head = file.At(0, 12);
    // The FORM size counts the bytes after its own field.
    const std::int64_t size = head && HasText(*head, 0, "FORM") && IsAiffForm(*head) ? *head->BE32(4) + std::int64_t{8} : 0;
    // A stated 1000 gives 1008; a head that is missing or does not match gives 0, and the call
    // still returns 1.
    record->SetSizeAsStated(size);
    return 1;
}
