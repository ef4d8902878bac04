// Audio and 3D models: the analyser classes of this family.
#pragma once

#include "carving/analysers/PendingAnalyser.h"

QV_PENDING_ANALYSER(FileMP3Analyser, 43)
QV_PENDING_ANALYSER(CFileOggAnalyser, 82)
QV_PENDING_ANALYSER(CFileAIFAnalyzer, 80)
QV_PENDING_ANALYSER(FileAUAnalyser, 9)
QV_PENDING_ANALYSER(CFileAPEAnalyser, -1)
QV_PENDING_ANALYSER(FileMIDAnalyser, 38)
QV_PENDING_ANALYSER(File3DSAnalyser, 1)
