// Whether a file's first bytes open with the format its name promises, with
// another known format, or with nothing the analysers know. An analyser that
// has magic keys is asked only when the bytes start with one of them (its
// Match may take the key as already checked, as the raw search does);
// analysers without keys are asked directly. A name's type counts as known
// only when an analyser of the list stands for it; a sub-format an analyser
// names on a match (a ZIP that is an office file) counts as that analyser's
// format too.
#pragma once

#include <span>

#include "carving/registry/AnalyserTables.h"
#include "carving/registry/RawAnalyserRegistry.h"
#include "engine/content/StartSignature.h"

StartSignature StartSignatureOf(const AnalyserList& analysers, SectorView bytes, int nameType,
                                std::span<const MagicRow> keys = MagicRows());
// With a list of all analysers of its own, made for the call: nothing the
// registry's analysers remember of a search is touched.
StartSignature StartSignatureOf(SectorView bytes, int nameType);
