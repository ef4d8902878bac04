/*
 * Picks the analyser for a sample: it rebuilds the registry's active list, lets the magic map's
 * analyser try first, then asks the listed ones in order until one matches.
 */
#include "tests/carving/video/VideoCarve.h"

#include <algorithm>

#include "engine/search/CRawFileInfo.h"

namespace qvtest {

IRawFileAnalyser* DispatchSample(RawAnalyserRegistry& registry, const std::vector<std::uint8_t>& sample) {
    registry.RebuildActiveList(nullptr);
    std::vector<std::uint8_t> sector(sample);
    // Short samples are padded with zeros to 512 bytes; longer ones keep their length.
    sector.resize(std::max<std::size_t>(sector.size(), 512), 0);
    const SectorView view(sector);
    CRawFileInfo scratch;
    if (IRawFileAnalyser* keyed = registry.GetMagicMap().Find(view))
        if (keyed->Match(view, &scratch)) return keyed;
    for (const auto& analyser : registry.GetAnalyserList(false)) {
        CRawFileInfo record;
        if (analyser->Match(view, &record)) return analyser.get();
    }
    return nullptr;
}

}  // namespace qvtest
