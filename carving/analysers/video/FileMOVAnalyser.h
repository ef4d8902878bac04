// QuickTime movies, and every "ftyp" file whose brand the MP4 and 3GP
// analysers do not claim: sized by a walk over the atoms that may stand at
// the top level of a movie file (64-bit atom sizes included).
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileMOVAnalyser final : public IRawFileAnalyser {
public:
    FileMOVAnalyser() : IRawFileAnalyser(42) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
    // Sets the size to the end of the last accepted atom (0 when none is) and
    // answers 1.
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
