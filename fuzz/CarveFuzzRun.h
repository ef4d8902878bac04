// One analyser over a fuzz input the way the raw search meets it: Match on
// the first sector (with the rest of the input behind it), and on a match
// that left the size open, Analyse over a device holding the input. Aborts
// when a refused sector changed the record, or when a size ends outside
// 0 .. the largest carved file.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "carving/analysers/IRawFileAnalyser.h"
#include "engine/ScanSettings.h"
#include "engine/search/CRawFileInfo.h"
#include "storage/CMemoryStorageDevice.h"

template <typename T>
void CarveFuzzRun(const std::vector<std::uint8_t>& bytes, std::uint32_t sectorSize = 512) {
    T analyser;
    CRawFileInfo record;
    if (!analyser.Match(SectorView(bytes), &record)) {
        if (record.GetSize() != 0 || record.GetTypeId() != 0) std::abort();
        return;
    }
    if (record.GetSize() == 0) {
        CMemoryStorageDevice device(bytes, sectorSize);
        analyser.Analyse(&record, &device);
    }
    if (record.GetSize() < 0 || record.GetSize() > ScanSettings::Instance().maxCarvedFileSize) std::abort();
}
