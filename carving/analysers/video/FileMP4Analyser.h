// MP4 video and its M4A and M4V variants: an "ftyp" box whose major brand is
// isom, mp41, mp42, M4A or M4V, sized by the top-level box walk.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileMP4Analyser final : public IRawFileAnalyser {
public:
    FileMP4Analyser() : IRawFileAnalyser(44) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
