// The extents of an exFAT file (run-list kind 4): runs counted in clusters
// from cluster 2; adjoining runs merge as they are added.
#pragma once

#include "engine/IDataRunList.h"

class CExFatDataRunList final : public IDataRunList {
public:
    int GetKind() const override { return kRunListExFat; }
    void AddRun(const DataRun& run) override { MergeOrAppend(run); }
};
