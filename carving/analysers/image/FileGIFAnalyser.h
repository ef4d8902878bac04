// GIF images (87a, 89a): the version in Match; a walk over extensions, image descriptors and data sub-blocks up to the trailer sizes the file.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileGIFAnalyser final : public IRawFileAnalyser {
public:
    FileGIFAnalyser() : IRawFileAnalyser(30) {}
    bool ChecksWhole() const override { return true; }
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
