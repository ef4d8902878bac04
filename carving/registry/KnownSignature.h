// Whether a sector starts a file that some analyser of the all-analyser list
// knows: the FAT search's test of a cluster whose start it doubts. An
// analyser that has magic keys is asked only when the sector starts with one
// of them (its Match may take the key as already checked, as the raw search
// does); analysers without keys are asked directly.
#pragma once

#include <span>

#include "carving/registry/AnalyserTables.h"
#include "carving/registry/RawAnalyserRegistry.h"

bool IsKnownSignature(const AnalyserList& analysers, SectorView sector,
                      std::span<const MagicRow> keys = MagicRows());
// With the registry's list of all analysers.
bool IsKnownSignature(SectorView sector);
