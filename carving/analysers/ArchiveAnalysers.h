// Archives: the analyser classes of this family.
#pragma once

#include "carving/analysers/archive/FileCABAnalyser.h"
#include "carving/analysers/archive/FileCPTAnalyser.h"
#include "carving/analysers/archive/FileDMGAnalyser.h"
#include "carving/analysers/archive/FileGZAnalyser.h"
#include "carving/analysers/archive/FileLZHAnalyser.h"
#include "carving/analysers/archive/FileRARAnalyser.h"
#include "carving/analysers/archive/FileSITAnalyser.h"
#include "carving/analysers/archive/FileTARAnalyser.h"
#include "carving/analysers/archive/FileZIPAnalyser.h"
