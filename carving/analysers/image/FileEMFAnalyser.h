// Enhanced metafiles: " EMF" in the header record; the size is the header's file length.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileEMFAnalyser final : public IRawFileAnalyser {
public:
    FileEMFAnalyser() : IRawFileAnalyser(26) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
};
