// HTML pages in UTF-16LE text with a byte-order mark: the end is the closing
// html tag, or the first zero, FFFF or FEFF character.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileUnicodeHTMAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 33;

    FileUnicodeHTMAnalyser() : IRawFileAnalyser(kTypeId) {}

    // FF FE and "<" at the start; the size is left to Analyse.
    int Match(SectorView sector, CRawFileInfo* record) override;
    // Checks the html start tag in the first sector and walks the text
    // character by character, up to 1 MiB. A read failure drops the file.
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
};
