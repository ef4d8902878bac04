// Video and animation containers: the analyser classes of this family.
#pragma once

#include "carving/analysers/PendingAnalyser.h"

QV_PENDING_ANALYSER(FileMP4Analyser, 44)
QV_PENDING_ANALYSER(FileMOVAnalyser, 42)
QV_PENDING_ANALYSER(File3GPAnalyser, 2)
QV_PENDING_ANALYSER(FileRIFFAnalyser, 59)
QV_PENDING_ANALYSER(FileASFAnalyser, 6)
QV_PENDING_ANALYSER(FileMKVAnalyser, 96)
QV_PENDING_ANALYSER(FileFLVAnalyser, 90)
QV_PENDING_ANALYSER(FileSWFAnalyser, 62)
QV_PENDING_ANALYSER(FileRM_RMVBAnalyser, 94)
QV_PENDING_ANALYSER(FileMPGAnalyser, 109)
