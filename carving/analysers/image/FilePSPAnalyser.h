// Layered PSP images: the 32-byte signature text in Match; the walk over the "~BK" blocks sizes the file.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FilePSPAnalyser final : public IRawFileAnalyser {
public:
    FilePSPAnalyser() : IRawFileAnalyser(55) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
