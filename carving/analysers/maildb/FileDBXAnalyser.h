// Mail folders (DBX): one of five known header patterns; the size is a field
// of the header.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileDBXAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 21;
    FileDBXAnalyser() : IRawFileAnalyser(kTypeId) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
};
