// Rich-text files: the end is the brace that closes the outer group.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileRTFAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 60;

    FileRTFAnalyser() : IRawFileAnalyser(kTypeId) {}

    // "{\rtf" at the start; the size is left to Analyse.
    int Match(SectorView sector, CRawFileInfo* record) override;
    // Counts braces byte by byte; a zero byte or a failed read before they
    // balance ends the file there.
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
