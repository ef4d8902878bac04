// Illustration documents of the FH11 layout: fixed header bytes and the
// version "11"; the end lies 9 bytes past the "Decode" trailer mark.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileFH11Analyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 29;

    FileFH11Analyser() : IRawFileAnalyser(kTypeId) {}

    // Bytes 4 to 15 fixed and "11" at 34.
    int Match(SectorView sector, CRawFileInfo* record) override;
    // The trailer mark searched as the toolkit's text end marker, plus 9.
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
