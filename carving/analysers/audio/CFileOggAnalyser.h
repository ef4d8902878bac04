// Ogg bitstreams: the walk over consecutive pages (header, segment table, segments) sizes the file; chained streams that follow each other come out as one file.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class CFileOggAnalyser final : public IRawFileAnalyser {
public:
    CFileOggAnalyser() : IRawFileAnalyser(82) {}
    // Pages inside the stream are pieces of it.
    FamilyRule Rule() const override { return FamilyRule::kPiecesOfOne; }
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
