// Mail, notes and databases: the analyser classes of this family.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"
#include "carving/analysers/maildb/FileDBXAnalyser.h"
#include "carving/analysers/maildb/FileFCPEVENTAnalyser.h"
#include "carving/analysers/maildb/FileMDBAnalyser.h"
#include "carving/analysers/maildb/FileMNYAnalyser.h"
#include "carving/analysers/maildb/FileONEAnalyser.h"
#include "carving/analysers/maildb/FilePSTAnalyser.h"

// User signatures: no type id of its own, and no size walk (Analyse answers 0).
class CustomFileAnalyser final : public IRawFileAnalyser {
public:
    CustomFileAnalyser() : IRawFileAnalyser(-1) {}
    int Match(SectorView, CRawFileInfo*) override { return 0; }
    int Analyse(CRawFileInfo*, IStorageDevice*) override { return 0; }
};
