// An analyser class whose format is not read yet: registered under its type
// id, it recognises nothing (Match answers 0) until its format's header checks
// and size walk are written; it then moves to a file of its own, named after
// its format, included from its family's header.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

#define QV_PENDING_ANALYSER(Name, id)                                   \
    class Name final : public IRawFileAnalyser {                       \
    public:                                                            \
        Name() : IRawFileAnalyser(id) {}                               \
        int Match(SectorView, CRawFileInfo*) override { return 0; }    \
    };
