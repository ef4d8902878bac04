// Drawing exchange files in text form: they open with the header section's
// lines and end with the "EOF" line.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileDXFAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 25;

    FileDXFAnalyser() : IRawFileAnalyser(kTypeId) {}

    // The lines "  0", "SECTION", "  2", "HEADER", each ended by CR LF.
    int Match(SectorView sector, CRawFileInfo* record) override;
    // The end of the "EOF" line, searched as the toolkit's text end marker.
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
