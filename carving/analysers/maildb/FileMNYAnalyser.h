// Finance databases (MNY): the engine's name at byte 4; no size is readable
// from the first page, so a fixed 1 MiB is given.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileMNYAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 40;
    FileMNYAnalyser() : IRawFileAnalyser(kTypeId) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
};
