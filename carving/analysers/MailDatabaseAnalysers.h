// Mail, notes and databases: the analyser classes of this family.
#pragma once

#include "carving/analysers/PendingAnalyser.h"

QV_PENDING_ANALYSER(FilePSTAnalyser, 56)
QV_PENDING_ANALYSER(FileDBXAnalyser, 21)
QV_PENDING_ANALYSER(FileONEAnalyser, 49)
QV_PENDING_ANALYSER(FileMNYAnalyser, 40)
QV_PENDING_ANALYSER(FileMDBAnalyser, 39)
QV_PENDING_ANALYSER(FileFCPEVENTAnalyser, 115)

// User signatures: no type id of its own, and no size walk (Analyse answers 0).
class CustomFileAnalyser final : public IRawFileAnalyser {
public:
    CustomFileAnalyser() : IRawFileAnalyser(-1) {}
    int Match(SectorView, CRawFileInfo*) override { return 0; }
    int Analyse(CRawFileInfo*, IStorageDevice*) override { return 0; }
};
