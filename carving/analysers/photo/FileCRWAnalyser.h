// CIFF heap camera-raw files ("HEAP" then "CCDR", "TIFP" or "ARCH"): the end
// is placed after the image-info directory entry (type 0x2807) found in the
// first sector that ends in zeros.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileCRWAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 18;

    FileCRWAnalyser() : IRawFileAnalyser(kTypeId) {}

    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
