// Carves ZIP archives and the documents that are ZIP archives inside (Office
// Open XML, iWork, EPUB, CorelDRAW): walks the records from the first byte to
// find the end, picks the sub-type from the members' names and names the
// file after its first member.
#pragma once

#include <cstdint>

#include "carving/analysers/IRawFileAnalyser.h"
#include "carving/analysers/archive/ZipEndRecord.h"

class FileZIPAnalyser final : public IRawFileAnalyser {
public:
    FileZIPAnalyser() : IRawFileAnalyser(72) {}
    // Member headers, and archives stored in the archive, are pieces of it.
    FamilyRule Rule() const override { return FamilyRule::kPiecesOfOne; }
    bool ChecksWhole() const override { return true; }

    // Every sector the first-bytes map sends here is a candidate: type ZIP, no size.
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
    // The end-record searches of the last search are forgotten.
    void BeginSearch() override { endSearch_.Forget(); }

    // Beyond the sector the walk ended in, whole sectors are added while
    // their ends are not zero, up to this many bytes.
    static constexpr std::uint64_t kTailExtension = 5242880;

private:
    // Set from the first member's name at the start of every Analyse.
    std::uint8_t office_ = 0;
    std::uint8_t corel_ = 0;
    ZipEndSearch endSearch_;
};
