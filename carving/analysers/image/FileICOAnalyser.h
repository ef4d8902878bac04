// Icons and cursors: a plausible image directory; the size is the directory plus the images it lists. Reports ICO (34) or CUR (20).
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileICOAnalyser final : public IRawFileAnalyser {
public:
    FileICOAnalyser() : IRawFileAnalyser(34) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
};
