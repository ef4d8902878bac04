// Mail stores (PST): the end-of-file offset of the header gives the size; a
// store format the analyser does not know is given a fixed 1 MiB.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FilePSTAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 56;
    FilePSTAnalyser() : IRawFileAnalyser(kTypeId) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
};
