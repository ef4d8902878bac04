// Encapsulated PostScript: the binary form (C5 D0 D3 C6 header) is sized
// from its section table, the text form by the end of an illustration
// file's private data.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileEPSAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 27;

    FileEPSAnalyser() : IRawFileAnalyser(kTypeId) {}

    // "%!PS-Adobe" (the text form, sized by Analyse), or a binary header
    // with a known preview kind whose sections give a length.
    int Match(SectorView sector, CRawFileInfo* record) override;
    // The text form: the end marker searched in sectors whose last four
    // bytes are zero, up to a quarter of the largest carved file.
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
