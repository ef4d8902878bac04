// RealMedia files: ".RMF" at the first byte. A media properties chunk that
// names a video stream makes the file RMVB, sized by a search for its empty
// closing index chunk; otherwise it is RM, sized by the walk over its chunks.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileRM_RMVBAnalyser final : public IRawFileAnalyser {
public:
    FileRM_RMVBAnalyser() : IRawFileAnalyser(94) {}
    // Classifies the first 1,024 bytes of the view (fewer when it is shorter).
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;

    // Whether the bytes from a file's start declare a video stream: "MDPR"
    // within the first 1,024 bytes and "Video Stream" within 160 bytes of it.
    static bool DeclaresVideo(SectorView bytes);

private:
    bool video_ = false;  // the result of the last classification
};
