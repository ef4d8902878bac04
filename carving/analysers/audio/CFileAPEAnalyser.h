// Monkey's Audio, recognised by a header that holds a version, compression level,
// channels and sample rate as its encoder writes them (no such header: no file):
// the descriptor's sizes (from version 3980 on) and the APE tag headers after them, or the old layout's seek table and the last frame's words, size the file. Reports APE (81) though the class stands for no type of its own.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class CFileAPEAnalyser final : public IRawFileAnalyser {
public:
    CFileAPEAnalyser() : IRawFileAnalyser(-1) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
