// PNG images: the signature's second half in Match; the chunk walk up to IEND sizes the file.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FilePNGAnalyser final : public IRawFileAnalyser {
public:
    FilePNGAnalyser() : IRawFileAnalyser(51) {}
    bool ChecksWhole() const override { return true; }
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
