// Compiled help files of the older kind (3F 5F 03 00): the header states the
// file's size.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileHLPAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 32;

    FileHLPAnalyser() : IRawFileAnalyser(kTypeId) {}

    // A file size of at least 512 bytes that holds the internal directory.
    int Match(SectorView sector, CRawFileInfo* record) override;
};
