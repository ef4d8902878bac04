// MRW camera-raw files: the size follows from the header alone (the length
// of the MRM block plus the raw pixels it describes), so Match sizes them.
#pragma once

#include <cstdint>
#include <optional>

#include "carving/analysers/IRawFileAnalyser.h"

class FileMRWAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 102;

    FileMRWAnalyser() : IRawFileAnalyser(kTypeId) {}

    // Refuses a header whose size is beyond the largest carved file.
    int Match(SectorView sector, CRawFileInfo* record) override;

    // The header's size in 64 bits; nothing when the header is cut short.
    static std::optional<std::uint64_t> HeaderSize(SectorView sector);
};
