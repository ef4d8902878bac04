// Documents, drawings, fonts and help files: the analyser classes of this family.
#pragma once

#include "carving/analysers/document/FileCHMAnalyser.h"
#include "carving/analysers/document/FileDWGAnalyser.h"
#include "carving/analysers/document/FileDXFAnalyser.h"
#include "carving/analysers/document/FileEPSAnalyser.h"
#include "carving/analysers/document/FileFH11Analyser.h"
#include "carving/analysers/document/FileHLPAnalyser.h"
#include "carving/analysers/document/FileHTMAnalyser.h"
#include "carving/analysers/document/FileLowDocAnalyser.h"
#include "carving/analysers/document/FileOLEAnalyser.h"
#include "carving/analysers/document/FilePDFAnalyser.h"
#include "carving/analysers/document/FileRTFAnalyser.h"
#include "carving/analysers/document/FileTTFAnalyser.h"
#include "carving/analysers/document/FileUnicodeHTMAnalyser.h"
#include "carving/analysers/document/FileWPDAnalyser.h"
