// Runs arbitrary bytes through every video container analyser as the raw
// search does: Match on the bytes as the candidate's first sector, then, when
// it matched without a size, Analyse over a device that holds the bytes.
// Checks what must hold whatever the bytes: no read outside the buffers, every
// walk returns, and a size found by Analyse never passes the device's end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "carving/analysers/VideoAnalysers.h"
#include "engine/search/CRawFileInfo.h"
#include "storage/CMemoryStorageDevice.h"

namespace {

constexpr std::size_t kMaxInput = 256 * 1024;

template <class T>
void Carve(const std::uint8_t* data, std::size_t size, CMemoryStorageDevice& device) {
    T analyser;
    CRawFileInfo record;
    if (!analyser.Match(SectorView(data, size), &record) || record.GetSize() != 0) return;
    analyser.Analyse(&record, &device);
    const auto deviceBytes = static_cast<std::int64_t>(device.Bytes().size());
    if (record.GetSize() < 0 || record.GetSize() > deviceBytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > kMaxInput) return 0;
    CMemoryStorageDevice device(std::vector<std::uint8_t>(data, data + size));
    Carve<FileMP4Analyser>(data, size, device);
    Carve<File3GPAnalyser>(data, size, device);
    Carve<FileMOVAnalyser>(data, size, device);
    Carve<FileRIFFAnalyser>(data, size, device);
    Carve<FileASFAnalyser>(data, size, device);
    Carve<FileMKVAnalyser>(data, size, device);
    Carve<FileFLVAnalyser>(data, size, device);
    Carve<FileSWFAnalyser>(data, size, device);
    Carve<FileRM_RMVBAnalyser>(data, size, device);
    Carve<FileMPGAnalyser>(data, size, device);
    return 0;
}
