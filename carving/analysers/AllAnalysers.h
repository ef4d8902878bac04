// Every analyser class, by family.
#pragma once

#include "carving/analysers/PhotoAnalysers.h"
#include "carving/analysers/ImageAnalysers.h"
#include "carving/analysers/DocumentAnalysers.h"
#include "carving/analysers/ArchiveAnalysers.h"
#include "carving/analysers/MailDatabaseAnalysers.h"
#include "carving/analysers/AudioAnalysers.h"
#include "carving/analysers/VideoAnalysers.h"
