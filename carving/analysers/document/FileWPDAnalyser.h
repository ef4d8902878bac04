// Word-processing, graphics and presentation files of the WordPerfect family
// (FF "WPC" header): the product and version bytes give the type, the header
// the length.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileWPDAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 68;

    FileWPDAnalyser() : IRawFileAnalyser(kTypeId) {}

    // One of the three product and version pairs; sets the type and size.
    int Match(SectorView sector, CRawFileInfo* record) override;
};
