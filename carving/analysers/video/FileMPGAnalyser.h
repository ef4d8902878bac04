// MPEG program streams: a pack or sequence start code followed by one of
// seven known header patterns; sized by the walk over packs and packets. A
// candidate that starts or ends inside the stream accepted last is a piece
// of that stream and is rejected.
#pragma once

#include <cstdint>
#include <functional>

#include "carving/analysers/IRawFileAnalyser.h"

class FileMPGAnalyser final : public IRawFileAnalyser {
public:
    FileMPGAnalyser() : IRawFileAnalyser(109) {}
    // Its pack walk remembers the last stream itself.
    FamilyRule Rule() const override { return FamilyRule::kOwn; }
    // Forgets the stream accepted last.
    void BeginSearch() override;

    int Match(SectorView sector, CRawFileInfo* record) override;
    // Walks the stream; reports the usage event 20744 when a walk ends.
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;

    static constexpr int kUsageEventWalked = 20744;
    // Receives this analyser's usage events instead of the usage-report
    // library (tests); an empty function restores the library.
    void SetUsageSink(std::function<void(int)> sink) { usageSink_ = std::move(sink); }

private:
    std::uint64_t lastStart_ = 0;   // first sector of the stream accepted last in this search
    std::uint64_t lastLength_ = 0;  // and its length in sectors
    std::function<void(int)> usageSink_;
};
