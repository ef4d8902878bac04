// Windows metafiles, plain or placeable: the header checks (and the placeable header's checksum); the size is the header's length in words.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileWMFAnalyser final : public IRawFileAnalyser {
public:
    FileWMFAnalyser() : IRawFileAnalyser(70) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
};
