// Raster and vector images: the analyser classes of this family.
#pragma once

#include "carving/analysers/PendingAnalyser.h"

QV_PENDING_ANALYSER(FilePNGAnalyser, 51)
QV_PENDING_ANALYSER(FileGIFAnalyser, 30)
QV_PENDING_ANALYSER(FileBMPAnalyser, 11)
QV_PENDING_ANALYSER(FileICOAnalyser, 34)
QV_PENDING_ANALYSER(FilePSDAnalyser, 54)
QV_PENDING_ANALYSER(FilePSPAnalyser, 55)
QV_PENDING_ANALYSER(FileEMFAnalyser, 26)
QV_PENDING_ANALYSER(FileWMFAnalyser, 70)
QV_PENDING_ANALYSER(FileSVGAnalyser, 91)
