// Mail, notes and databases: the analyser classes of this family.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"
#include "carving/analysers/maildb/FileDBXAnalyser.h"
#include "carving/analysers/maildb/FileFCPEVENTAnalyser.h"
#include "carving/analysers/maildb/FileMDBAnalyser.h"
#include "carving/analysers/maildb/FileMNYAnalyser.h"
#include "carving/analysers/maildb/FileONEAnalyser.h"
#include "carving/analysers/maildb/FilePSTAnalyser.h"
#include "carving/analysers/scripts/CustomFileAnalyser.h"
