// SVG drawings: an XML declaration and an svg start tag in Match; the size ends after the closing svg tag, found in the first sector that ends in zeros.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileSVGAnalyser final : public IRawFileAnalyser {
public:
    FileSVGAnalyser() : IRawFileAnalyser(91) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
