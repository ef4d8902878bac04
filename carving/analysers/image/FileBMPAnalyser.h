// BMP images: "BM", zero reserved words and a 40- or 124-byte bitmap header; the size is the file header's.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileBMPAnalyser final : public IRawFileAnalyser {
public:
    FileBMPAnalyser() : IRawFileAnalyser(11) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
};
