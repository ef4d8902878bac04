// Notebook sections (ONE): the file GUID after the key; the size is a header
// field, with a 3 MiB guess when that field is 0 or implausibly large.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileONEAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 49;
    FileONEAnalyser() : IRawFileAnalyser(kTypeId) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
};
