// Flash video: "FLV" at the first byte; sized by the walk over its tags,
// each followed by the size of the tag before it, until a field or a tag
// type that does not fit.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileFLVAnalyser final : public IRawFileAnalyser {
public:
    FileFLVAnalyser() : IRawFileAnalyser(90) {}
    // Sets neither type nor size: every FLV record is sized (and typed) by Analyse.
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
