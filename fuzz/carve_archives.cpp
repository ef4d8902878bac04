// Runs arbitrary bytes through every archive analyser as the raw search does:
// Match on the input as the first sector, and on a match without a size,
// Analyse over a device holding the input. Checks what must hold whatever the
// bytes: no read outside the loaded data, and a ZIP never sized past the
// device's end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "carving/analysers/ArchiveAnalysers.h"
#include "engine/search/CRawFileInfo.h"
#include "storage/CMemoryStorageDevice.h"

namespace {

template <class Analyser>
void Carve(const std::vector<std::uint8_t>& bytes, CMemoryStorageDevice& device, bool sizedInsideDevice) {
    Analyser analyser;
    CRawFileInfo record;
    if (!analyser.Match(SectorView(bytes.data(), bytes.size()), &record)) return;
    if (record.GetSize() != 0) return;
    analyser.Analyse(&record, &device);
    if (sizedInsideDevice && record.GetSize() > static_cast<std::int64_t>(device.Bytes().size())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // Whole sectors, as the raw search hands them out.
    std::vector<std::uint8_t> bytes(data, data + size);
    bytes.resize((size + 511) / 512 * 512, 0);
    CMemoryStorageDevice device(bytes, 512);
    Carve<FileZIPAnalyser>(bytes, device, true);
    Carve<FileRARAnalyser>(bytes, device, false);
    Carve<FileCABAnalyser>(bytes, device, false);
    Carve<FileSITAnalyser>(bytes, device, false);
    Carve<FileTARAnalyser>(bytes, device, false);
    Carve<FileGZAnalyser>(bytes, device, false);
    Carve<FileLZHAnalyser>(bytes, device, false);
    Carve<FileCPTAnalyser>(bytes, device, false);
    Carve<FileDMGAnalyser>(bytes, device, false);
    return 0;
}
