// One analyser over a fuzz input the way the raw search meets it: Match on
// the first sector (with the rest of the input behind it), and on a match
// that left the size open, Analyse over a device holding the input, the size
// found cut as the raw search cuts it. Aborts when a refused sector changed
// the record, when a size is negative, or when a walked size ends past the
// largest carved file (a header's size stays as the header states it).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "carving/analysers/IRawFileAnalyser.h"
#include "engine/search/CRawFileInfo.h"
#include "storage/CMemoryStorageDevice.h"

template <typename T>
void CarveFuzzRun(const std::vector<std::uint8_t>& bytes, std::uint32_t sectorSize = 512,
                  std::int64_t largestFile = CarveLimits{}.largestFile) {
    T analyser;
    analyser.Session().Begin(CarveLimits{largestFile});
    CRawFileInfo record;
    if (!analyser.Match(SectorView(bytes), &record)) {
        if (record.GetSize() != 0 || record.GetTypeId() != 0) std::abort();
        return;
    }
    if (record.GetSize() < 0) std::abort();
    if (record.GetSize() == 0) {
        CMemoryStorageDevice device(bytes, sectorSize);
        SizeByWalk(analyser, &record, &device);
        if (record.GetSize() < 0 || record.GetSize() > largestFile) std::abort();
    }
}
