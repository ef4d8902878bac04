// Carves Corel Photo-Paint images: follows the header's table of blocks to
// the last block, whose own header gives where the image ends.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileCPTAnalyser final : public IRawFileAnalyser {
public:
    FileCPTAnalyser() : IRawFileAnalyser(17) {}

    // "FILE" at 4 and a table at 316.
    int Match(SectorView sector, CRawFileInfo* record) override;
    // 0 when any value of the chain lies outside the device.
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
