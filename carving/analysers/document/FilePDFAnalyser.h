// PDF files, and illustration files saved in PDF form (typed AI): the end is
// the first "%%EOF" in a sector whose last four bytes are zero, so the
// markers of earlier saves, inside sectors full of data, are passed over.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FilePDFAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 50;

    FilePDFAnalyser() : IRawFileAnalyser(kTypeId) {}
    // Its end search stops at the next document itself.
    FamilyRule Rule() const override { return FamilyRule::kOwn; }

    // "%PDF-" at the start; the size is left to Analyse.
    int Match(SectorView sector, CRawFileInfo* record) override;
    // Types illustration files and searches the end marker. A read failure
    // drops the file; the carved-file limit ends it where the search stands.
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
