// Standard MIDI files: the header chunk in Match; the walk over consecutive track chunks sizes the file.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileMIDAnalyser final : public IRawFileAnalyser {
public:
    FileMIDAnalyser() : IRawFileAnalyser(38) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
