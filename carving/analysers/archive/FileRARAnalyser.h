// Carves RAR archives of the block format of versions 1.5 to 4 (marker
// "Rar!" 1A 07 00): walks the block headers after the marker, adding each
// block's header and data, and counts a standard end block found where the
// walk stops.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileRARAnalyser final : public IRawFileAnalyser {
public:
    FileRARAnalyser() : IRawFileAnalyser(58) {}

    // The marker block; RAR 5 (marker ending 1A 07 01 00) is not matched.
    int Match(SectorView sector, CRawFileInfo* record) override;
    // 0 without a size when a read fails before the walk ends or the block
    // after the marker is not valid.
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
