// SQLite databases (FCPEVENT): the header string; the size is found by walking
// the pages while they look like b-tree pages, taking back the empty pages at
// the end.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileFCPEVENTAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 115;
    // Empty pages in a row after which the walk ends.
    static constexpr int kMostEmptyPages = 5;

    FileFCPEVENTAnalyser() : IRawFileAnalyser(kTypeId) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
