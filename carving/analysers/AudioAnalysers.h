// Audio and 3D models: the analyser classes of this family.
#pragma once

#include "carving/analysers/audio/CFileAIFAnalyzer.h"
#include "carving/analysers/audio/CFileAPEAnalyser.h"
#include "carving/analysers/audio/CFileOggAnalyser.h"
#include "carving/analysers/audio/File3DSAnalyser.h"
#include "carving/analysers/audio/FileAUAnalyser.h"
#include "carving/analysers/audio/FileMIDAnalyser.h"
#include "carving/analysers/audio/FileMP3Analyser.h"
