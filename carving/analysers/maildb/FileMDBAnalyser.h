// Desktop databases (MDB, and ACCDB for the newer engine): the header names
// the engine; the size is found by walking 4096-byte pages until one is empty.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileMDBAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 39;
    static constexpr int kAccdbTypeId = 76;
    static constexpr std::int64_t kPageBytes = 4096;
    // The walk ends here whatever follows.
    static constexpr std::int64_t kLargestWalk = 104857600;

    FileMDBAnalyser() : IRawFileAnalyser(kTypeId) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
