// Runs arbitrary bytes through the photo and camera-raw analysers and the Exif
// reader: each analyser's Match on the bytes as a found sector's view, and on
// a match its Analyse over a small device holding them at sector 0. Checks
// what must hold whatever the bytes: every read stays inside the view or the
// device, each walk returns, and a size never goes below 0, nor a walked one
// past the largest carved file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "carving/analysers/PhotoAnalysers.h"
#include "carving/analysers/photo/ExifReader.h"
#include "engine/search/CRawFileInfo.h"
#include "storage/CMemoryStorageDevice.h"

namespace {

constexpr std::size_t kMaxDeviceBytes = 256 * 512;

template <typename Analyser>
void Carve(const std::uint8_t* data, std::size_t size) {
    Analyser analyser;
    CRawFileInfo record;
    if (!analyser.Match(SectorView(data, size), &record)) return;
    if (record.GetSize() < 0) std::abort();
    if (record.GetSize() == 0) {
        CMemoryStorageDevice device(std::vector<std::uint8_t>(data, data + size));
        SizeByWalk(analyser, &record, &device);
        if (record.GetSize() < 0 || record.GetSize() > static_cast<std::int64_t>(analyser.Session().CarveLimit())) std::abort();
    }
    (void)analyser.GetText1();
    (void)analyser.GetText2();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16 || size > kMaxDeviceBytes) return 0;
    (void)ParseExifBlock(std::span<const std::uint8_t>(data, size), static_cast<std::uint32_t>((data[0] << 8) | data[1]));
    Carve<FileJPGAnalyser>(data, size);
    Carve<FileTIFAnalyser>(data, size);
    Carve<FileCRWAnalyser>(data, size);
    Carve<FileMRWAnalyser>(data, size);
    Carve<FileX3FAnalyser>(data, size);
    return 0;
}
