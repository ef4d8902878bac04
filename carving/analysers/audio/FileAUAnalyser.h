// Sun/NeXT audio: a plausible data offset and a known data size in the header give the size.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileAUAnalyser final : public IRawFileAnalyser {
public:
    FileAUAnalyser() : IRawFileAnalyser(9) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
};
