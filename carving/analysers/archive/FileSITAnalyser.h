// Carves StuffIt archives: a classic archive ("StuffIt" and a blank) names
// its length in its header; a StuffIt X archive ("StuffIt!") is sized by
// scanning zero-ended sectors for its end marker. One analyser serves both
// types: Analyse sets the record's type, the analyser's own type id stays.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileSITAnalyser final : public IRawFileAnalyser {
public:
    FileSITAnalyser() : IRawFileAnalyser(92) {}

    // "StuffIt" in bytes 0 to 6; the type is left to Analyse.
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
