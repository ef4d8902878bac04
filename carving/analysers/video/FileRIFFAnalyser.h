// Every file of the Resource Interchange File Format: WAVE audio, AVI video,
// animated cursors, the RIFF drawing formats of a graphics suite, and any
// other form as a generic RIFF file. The type comes from the form type and
// the first chunk, the length from the header's size field.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileRIFFAnalyser final : public IRawFileAnalyser {
public:
    FileRIFFAnalyser() : IRawFileAnalyser(59) {}
    // Accepts every sector the key "RIFF" brings; the form picks the type.
    int Match(SectorView sector, CRawFileInfo* record) override;
    // The size field plus its 8 header bytes (and the pad byte of an odd
    // count), never past the device's end.
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
