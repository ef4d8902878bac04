// Documents, drawings, fonts and help files: the analyser classes of this family.
#pragma once

#include "carving/analysers/PendingAnalyser.h"
#include "carving/analysers/document/FileLowDocAnalyser.h"
#include "carving/analysers/document/FileOLEAnalyser.h"

QV_PENDING_ANALYSER(FilePDFAnalyser, 50)
QV_PENDING_ANALYSER(FileRTFAnalyser, 60)
QV_PENDING_ANALYSER(FileWPDAnalyser, 68)
QV_PENDING_ANALYSER(FileHTMAnalyser, 33)
QV_PENDING_ANALYSER(FileUnicodeHTMAnalyser, 33)
QV_PENDING_ANALYSER(FileEPSAnalyser, 27)
QV_PENDING_ANALYSER(FileDWGAnalyser, 24)
QV_PENDING_ANALYSER(FileDXFAnalyser, 25)
QV_PENDING_ANALYSER(FileFH11Analyser, 29)
QV_PENDING_ANALYSER(FileHLPAnalyser, 32)
QV_PENDING_ANALYSER(FileCHMAnalyser, 14)
QV_PENDING_ANALYSER(FileTTFAnalyser, 65)
