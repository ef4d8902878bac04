// Shockwave Flash: "FWS" (uncompressed) or "CWS" (zlib, version 6 or later)
// at the first byte; the file length field gives the size already in Match.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileSWFAnalyser final : public IRawFileAnalyser {
public:
    FileSWFAnalyser() : IRawFileAnalyser(62) {}
    // A compressed file's length field counts the uncompressed file; its
    // carved size is that plus 8, larger than the file itself.
    int Match(SectorView sector, CRawFileInfo* record) override;
};
