// Archives: the analyser classes of this family.
#pragma once

#include "carving/analysers/PendingAnalyser.h"
#include "carving/analysers/archive/FileRARAnalyser.h"
#include "carving/analysers/archive/FileZIPAnalyser.h"

QV_PENDING_ANALYSER(FileCABAnalyser, 12)
QV_PENDING_ANALYSER(FileSITAnalyser, 92)
QV_PENDING_ANALYSER(FileTARAnalyser, 63)
QV_PENDING_ANALYSER(FileGZAnalyser, 31)
QV_PENDING_ANALYSER(FileLZHAnalyser, 36)
QV_PENDING_ANALYSER(FileCPTAnalyser, 17)
QV_PENDING_ANALYSER(FileDMGAnalyser, 113)
