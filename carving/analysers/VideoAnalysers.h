// Video and animation containers: the analyser classes of this family.
#pragma once

#include "carving/analysers/video/File3GPAnalyser.h"
#include "carving/analysers/video/FileASFAnalyser.h"
#include "carving/analysers/video/FileFLVAnalyser.h"
#include "carving/analysers/video/FileMKVAnalyser.h"
#include "carving/analysers/video/FileMOVAnalyser.h"
#include "carving/analysers/video/FileMP4Analyser.h"
#include "carving/analysers/video/FileMPGAnalyser.h"
#include "carving/analysers/video/FileRIFFAnalyser.h"
#include "carving/analysers/video/FileRM_RMVBAnalyser.h"
#include "carving/analysers/video/FileSWFAnalyser.h"
