// Raster and vector images: the analyser classes of this family.
#pragma once

#include "carving/analysers/image/FileBMPAnalyser.h"
#include "carving/analysers/image/FileEMFAnalyser.h"
#include "carving/analysers/image/FileGIFAnalyser.h"
#include "carving/analysers/image/FileICOAnalyser.h"
#include "carving/analysers/image/FilePNGAnalyser.h"
#include "carving/analysers/image/FilePSDAnalyser.h"
#include "carving/analysers/image/FilePSPAnalyser.h"
#include "carving/analysers/image/FileSVGAnalyser.h"
#include "carving/analysers/image/FileWMFAnalyser.h"
