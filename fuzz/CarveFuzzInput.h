// The body of the carving analysers' fuzz targets: the input is the first
// sector's view for each analyser's Match and, on a match that left the size
// open, the device its Analyse walks (the size found cut as the raw search
// cuts it). Aborts when a size is negative or a walked one ends past the
// largest carved file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "carving/analysers/IRawFileAnalyser.h"
#include "engine/search/CRawFileInfo.h"
#include "storage/CMemoryStorageDevice.h"

inline int CarveFuzzInput(std::span<IRawFileAnalyser* const> analysers, const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kMaxInput = 1 << 20;
    if (size == 0 || size > kMaxInput) return 0;
    CMemoryStorageDevice device(std::vector<std::uint8_t>(data, data + size));
    // Match sees whole sectors: the device's bytes, padded to a sector.
    const SectorView view(device.Bytes().data(), device.Bytes().size());
    for (IRawFileAnalyser* analyser : analysers) {
        CRawFileInfo record;
        if (!analyser->Match(view, &record)) continue;
        if (record.GetSize() < 0) std::abort();
        if (record.GetSize() == 0) {
            SizeByWalk(*analyser, &record, &device);
            const auto largest = static_cast<std::int64_t>(analyser->Session().CarveLimit());
            if (record.GetSize() < 0 || record.GetSize() > largest) std::abort();
        }
        (void)analyser->GetText1();
        (void)analyser->GetText2();
    }
    return 0;
}
