// Carves disk images whose data is one bzip2 stream: scans zero-ended
// sectors for the 512-byte "koly" trailer that closes the image.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileDMGAnalyser final : public IRawFileAnalyser {
public:
    FileDMGAnalyser() : IRawFileAnalyser(113) {}

    // A bzip2 stream of block size 1 whose first block starts at once.
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
