// Runs the document, drawing, font and help-file analysers over arbitrary
// bytes the way the raw search does: Match on the first sector (with the rest
// of the input behind it), and on a match Analyse over a device holding the
// input, with 512-byte or 4096-byte sectors. Whatever the bytes, a size is never
// negative and a walked one stays within the largest carved file, and a refused sector leaves the
// record untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "carving/analysers/DocumentAnalysers.h"
#include "fuzz/CarveFuzzRun.h"

namespace {

constexpr std::int64_t kLargestFile = 1 << 24;
constexpr std::size_t kMaxInput = 1 << 17;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    const std::uint32_t sectorSize = (size & 1) ? 4096 : 512;
    // The raw search hands over at least one whole sector.
    std::vector<std::uint8_t> bytes(data, data + size);
    bytes.resize((bytes.size() + sectorSize - 1) / sectorSize * sectorSize + (bytes.empty() ? sectorSize : 0), 0);
    CarveFuzzRun<FileOLEAnalyser>(bytes, sectorSize, kLargestFile);
    CarveFuzzRun<FileLowDocAnalyser>(bytes, sectorSize, kLargestFile);
    CarveFuzzRun<FilePDFAnalyser>(bytes, sectorSize, kLargestFile);
    CarveFuzzRun<FileRTFAnalyser>(bytes, sectorSize, kLargestFile);
    CarveFuzzRun<FileWPDAnalyser>(bytes, sectorSize, kLargestFile);
    CarveFuzzRun<FileHTMAnalyser>(bytes, sectorSize, kLargestFile);
    CarveFuzzRun<FileUnicodeHTMAnalyser>(bytes, sectorSize, kLargestFile);
    CarveFuzzRun<FileEPSAnalyser>(bytes, sectorSize, kLargestFile);
    CarveFuzzRun<FileDWGAnalyser>(bytes, sectorSize, kLargestFile);
    CarveFuzzRun<FileDXFAnalyser>(bytes, sectorSize, kLargestFile);
    CarveFuzzRun<FileFH11Analyser>(bytes, sectorSize, kLargestFile);
    CarveFuzzRun<FileHLPAnalyser>(bytes, sectorSize, kLargestFile);
    CarveFuzzRun<FileCHMAnalyser>(bytes, sectorSize, kLargestFile);
    CarveFuzzRun<FileTTFAnalyser>(bytes, sectorSize, kLargestFile);
    return 0;
}
