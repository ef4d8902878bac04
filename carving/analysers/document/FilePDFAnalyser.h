// PDF files, and illustration files saved in PDF form (typed AI): the end is
// the line of the last "%%EOF" before the next PDF, the walk's end or the
// carved-file limit (or of one that zeros follow to its sector's end, or a
// sector of zeros right after), so
// the markers of earlier saves and of a linearized file's first part are
// passed over, and the old bytes after the file in its last sector are not
// taken in. An update after the last marker line that has none of its own
// (cut short, its marker damaged) is kept with the file, to the end of the
// bytes there before a sector of zeros.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FilePDFAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 50;

    FilePDFAnalyser() : IRawFileAnalyser(kTypeId) {}
    // Its end search stops at the next document itself.
    FamilyRule Rule() const override { return FamilyRule::kOwn; }
    bool ChecksWhole() const override { return true; }

    // "%PDF-" at the start; the size is left to Analyse.
    int Match(SectorView sector, CRawFileInfo* record) override;
    // Types illustration files and searches the end marker. A read failure
    // drops the file, as does the walk's end with no marker seen; the
    // carved-file limit with no marker seen ends it where the search stands.
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
