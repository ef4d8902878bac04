// Matroska and other EBML files with a Segment: the EBML header element at
// the first byte, closed within the first 512 bytes and followed by the
// Segment element, whose size gives the file's length already in Match.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileMKVAnalyser final : public IRawFileAnalyser {
public:
    FileMKVAnalyser() : IRawFileAnalyser(96) {}
    // Reads only the bytes of the view; a Segment of unknown size is no match,
    // since nothing then tells where the file ends.
    int Match(SectorView sector, CRawFileInfo* record) override;

    static constexpr std::uint64_t kMaxHeaderEnd = 512;
};
