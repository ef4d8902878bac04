// Photographs and camera raw: the analyser classes of this family.
#pragma once

#include "carving/analysers/photo/FileCRWAnalyser.h"
#include "carving/analysers/photo/FileJPGAnalyser.h"
#include "carving/analysers/photo/FileMRWAnalyser.h"
#include "carving/analysers/photo/FileTIFAnalyser.h"
#include "carving/analysers/photo/FileX3FAnalyser.h"

