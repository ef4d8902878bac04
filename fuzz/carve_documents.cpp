// Runs the document, drawing, font and help-file analysers over arbitrary
// bytes the way the raw search does: Match on the first sector (with the rest
// of the input behind it), and on a match Analyse over a device holding the
// input, with 512-byte or 4096-byte sectors. Whatever the bytes, a size stays
// between 0 and the largest carved file, and a refused sector leaves the
// record untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "carving/analysers/DocumentAnalysers.h"
#include "engine/ScanSettings.h"
#include "fuzz/CarveFuzzRun.h"

namespace {

constexpr std::size_t kMaxInput = 1 << 17;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    ScanSettings::Instance().maxCarvedFileSize = 1 << 24;
    const std::uint32_t sectorSize = (size & 1) ? 4096 : 512;
    // The raw search hands over at least one whole sector.
    std::vector<std::uint8_t> bytes(data, data + size);
    bytes.resize((bytes.size() + sectorSize - 1) / sectorSize * sectorSize + (bytes.empty() ? sectorSize : 0), 0);
    CarveFuzzRun<FileOLEAnalyser>(bytes, sectorSize);
    CarveFuzzRun<FileLowDocAnalyser>(bytes, sectorSize);
    CarveFuzzRun<FilePDFAnalyser>(bytes, sectorSize);
    CarveFuzzRun<FileRTFAnalyser>(bytes, sectorSize);
    CarveFuzzRun<FileWPDAnalyser>(bytes, sectorSize);
    CarveFuzzRun<FileHTMAnalyser>(bytes, sectorSize);
    CarveFuzzRun<FileUnicodeHTMAnalyser>(bytes, sectorSize);
    CarveFuzzRun<FileEPSAnalyser>(bytes, sectorSize);
    CarveFuzzRun<FileDWGAnalyser>(bytes, sectorSize);
    CarveFuzzRun<FileDXFAnalyser>(bytes, sectorSize);
    CarveFuzzRun<FileFH11Analyser>(bytes, sectorSize);
    CarveFuzzRun<FileHLPAnalyser>(bytes, sectorSize);
    CarveFuzzRun<FileCHMAnalyser>(bytes, sectorSize);
    CarveFuzzRun<FileTTFAnalyser>(bytes, sectorSize);
    return 0;
}
