// Word documents of the early layout without the compound container (header
// DB A5 2D 00 or 94 A6 2E 00): the length comes from header fields.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileLowDocAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 23;

    FileLowDocAnalyser() : IRawFileAnalyser(kTypeId) {}

    // Tests the signature itself (callers that walk every analyser ask it
    // without the key lookup) and sizes the file from its header; a header
    // that gives no length is no match.
    int Match(SectorView sector, CRawFileInfo* record) override;
};
