// Carves tar archives: walks the 512-byte member headers, each followed by
// its data rounded up to whole blocks, to the first header of size 0 (the
// end-of-archive block, or an entry without data).
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileTARAnalyser final : public IRawFileAnalyser {
public:
    FileTARAnalyser() : IRawFileAnalyser(63) {}
    // Member headers, and archives stored in the archive, are pieces of it.
    FamilyRule Rule() const override { return FamilyRule::kPiecesOfOne; }

    // "ustar" at 257.
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
