// The body of the carving analysers' fuzz targets: the input is the first
// sector's view for each analyser's Match and, on a match that left the size
// open, the device its Analyse walks. Aborts when a record ends with a size
// outside 0 .. the largest carved file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "carving/analysers/IRawFileAnalyser.h"
#include "engine/ScanSettings.h"
#include "engine/search/CRawFileInfo.h"
#include "storage/CMemoryStorageDevice.h"

inline int CarveFuzzInput(std::span<IRawFileAnalyser* const> analysers, const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kMaxInput = 1 << 20;
    if (size == 0 || size > kMaxInput) return 0;
    CMemoryStorageDevice device(std::vector<std::uint8_t>(data, data + size));
    // Match sees whole sectors: the device's bytes, padded to a sector.
    const SectorView view(device.Bytes().data(), device.Bytes().size());
    const std::int64_t largest = ScanSettings::Instance().maxCarvedFileSize;
    for (IRawFileAnalyser* analyser : analysers) {
        CRawFileInfo record;
        if (!analyser->Match(view, &record)) continue;
        if (record.GetSize() == 0) analyser->Analyse(&record, &device);
        if (record.GetSize() < 0 || record.GetSize() > largest) std::abort();
        (void)analyser->GetText1();
        (void)analyser->GetText2();
    }
    return 0;
}
