// 3D Studio meshes: the main chunk and the editor chunk after the version chunk; the main chunk's length is the size.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class File3DSAnalyser final : public IRawFileAnalyser {
public:
    File3DSAnalyser() : IRawFileAnalyser(1) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
};
