// HTML pages in 8-bit text: a start tag or doctype line at the first byte,
// the end at the closing html tag.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileHTMAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 33;

    FileHTMAnalyser() : IRawFileAnalyser(kTypeId) {}

    // "<HTML" or "<!DOCTYPE HTML" at the start, any letter case.
    int Match(SectorView sector, CRawFileInfo* record) override;
    // The closing tag within 1 MiB, in lower or upper case; the size is
    // rounded up to whole sectors.
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
