// 3GPP and 3GPP2 mobile video: an "ftyp" box whose major brand is 3g2a,
// 3gp4, 3gp5 or mmp4, sized by the MP4 top-level box walk.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class File3GPAnalyser final : public IRawFileAnalyser {
public:
    File3GPAnalyser() : IRawFileAnalyser(2) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
