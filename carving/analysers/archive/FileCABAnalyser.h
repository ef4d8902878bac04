// Carves cabinet files: the header names the cabinet's size, so Match sizes
// the record and nothing is walked.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileCABAnalyser final : public IRawFileAnalyser {
public:
    FileCABAnalyser() : IRawFileAnalyser(12) {}

    // Reserved fields zero, version 1.3 and a non-zero cabinet size.
    int Match(SectorView sector, CRawFileInfo* record) override;
};
