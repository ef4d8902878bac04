// Every file of the Resource Interchange File Format: WAVE audio, AVI video,
// animated cursors, the RIFF drawing formats of a graphics suite, and any
// other form as a generic RIFF file. The type comes from the form type and
// the first chunk, the length from the header's size field as far as the
// chunks bear it out.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileRIFFAnalyser final : public IRawFileAnalyser {
public:
    FileRIFFAnalyser() : IRawFileAnalyser(59) {}
    // Accepts every sector the key "RIFF" brings; the form picks the type.
    int Match(SectorView sector, CRawFileInfo* record) override;
    // The size field plus its 8 header bytes (and the pad byte of an odd
    // count), never past the device's end, when the chunks inside chain to
    // that end. Else the file is not known whole and its length only
    // claimed: it ends where its chunks stop (or at the length, when a
    // chunk claims more than the file), and where the next file found by its
    // content starts.
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
