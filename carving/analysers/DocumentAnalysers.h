// Documents, drawings, fonts and help files: the analyser classes of this family.
#pragma once

#include "carving/analysers/PendingAnalyser.h"
#include "carving/analysers/document/FileEPSAnalyser.h"
#include "carving/analysers/document/FileHTMAnalyser.h"
#include "carving/analysers/document/FileLowDocAnalyser.h"
#include "carving/analysers/document/FileOLEAnalyser.h"
#include "carving/analysers/document/FilePDFAnalyser.h"
#include "carving/analysers/document/FileRTFAnalyser.h"
#include "carving/analysers/document/FileUnicodeHTMAnalyser.h"
#include "carving/analysers/document/FileWPDAnalyser.h"

QV_PENDING_ANALYSER(FileDWGAnalyser, 24)
QV_PENDING_ANALYSER(FileDXFAnalyser, 25)
QV_PENDING_ANALYSER(FileFH11Analyser, 29)
QV_PENDING_ANALYSER(FileHLPAnalyser, 32)
QV_PENDING_ANALYSER(FileCHMAnalyser, 14)
QV_PENDING_ANALYSER(FileTTFAnalyser, 65)
