#include "tests/carving/video/VideoCarve.h"

#include <algorithm>

#include "engine/ScanSettings.h"
#include "engine/search/CRawFileInfo.h"

namespace qvtest {

IRawFileAnalyser* DispatchSample(RawAnalyserRegistry& registry, const std::vector<std::uint8_t>& sample) {
    registry.RebuildActiveList(nullptr);
    std::vector<std::uint8_t> sector(sample);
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

ScopedCarveLimit::ScopedCarveLimit(std::int64_t bytes) : old_(ScanSettings::Instance().maxCarvedFileSize) {
    ScanSettings::Instance().maxCarvedFileSize = bytes;
}

ScopedCarveLimit::~ScopedCarveLimit() { ScanSettings::Instance().maxCarvedFileSize = old_; }

}  // namespace qvtest
