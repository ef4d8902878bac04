// Compiled HTML help files ("ITSF"): a 96-byte header with its two GUIDs,
// and header section 0, which holds the file's size.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileCHMAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 14;

    FileCHMAnalyser() : IRawFileAnalyser(kTypeId) {}

    int Match(SectorView sector, CRawFileInfo* record) override;
};
