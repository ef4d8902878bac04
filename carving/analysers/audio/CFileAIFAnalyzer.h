// AIFF and AIFC sounds: a FORM file of type "AIF"; the FORM size gives the file's.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class CFileAIFAnalyzer final : public IRawFileAnalyser {
public:
    CFileAIFAnalyzer() : IRawFileAnalyser(80) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
