// X3F camera-raw files ("FOVb"): the end is placed 76 bytes after the
// directory mark "SECd", looked for at the end of each sector and inside the
// first sector that ends in zeros.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileX3FAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 108;

    FileX3FAnalyser() : IRawFileAnalyser(kTypeId) {}

    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
