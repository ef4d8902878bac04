// Layered PSD images: a walk over the header's sections and the image data (raw or run-length rows) sizes the file.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FilePSDAnalyser final : public IRawFileAnalyser {
public:
    FilePSDAnalyser() : IRawFileAnalyser(54) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
