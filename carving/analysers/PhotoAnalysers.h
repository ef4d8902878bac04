// Photographs and camera raw: the analyser classes of this family.
#pragma once

#include "carving/analysers/PendingAnalyser.h"
#include "carving/analysers/photo/FileJPGAnalyser.h"
#include "carving/analysers/photo/FileTIFAnalyser.h"

QV_PENDING_ANALYSER(FileCRWAnalyser, 18)
QV_PENDING_ANALYSER(FileMRWAnalyser, 102)
QV_PENDING_ANALYSER(FileX3FAnalyser, 108)
