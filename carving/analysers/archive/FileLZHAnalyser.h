// Carves LZH archives made with the -lh5- or -lh0- method: walks the member
// headers, each followed by its packed data.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileLZHAnalyser final : public IRawFileAnalyser {
public:
    FileLZHAnalyser() : IRawFileAnalyser(36) {}

    // The method text -lh5- or -lh0- at 2.
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
