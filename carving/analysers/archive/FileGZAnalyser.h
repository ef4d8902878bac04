// Carves gzip streams: passes the member header's optional fields (keeping
// the stored file name as the record's first text), then scans whole sectors
// for the zero-filled tail that follows the stream's end.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileGZAnalyser final : public IRawFileAnalyser {
public:
    FileGZAnalyser() : IRawFileAnalyser(31) {}
    // Members end where a sector ends in zeros, through the session's run.
    FamilyRule Rule() const override { return FamilyRule::kOwn; }

    // A gzip member header written with extra flags 2 or 4 (best or fastest
    // compression).
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
