// TrueType fonts: a table directory of at most 31 tables, mostly with known
// tags; the size is the directory plus every table padded to four bytes.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileTTFAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 65;

    FileTTFAnalyser() : IRawFileAnalyser(kTypeId) {}

    // At least half the tables' tags known; sets the type and size.
    int Match(SectorView sector, CRawFileInfo* record) override;
};
