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
#include "engine/search/CRawFileInfo.h"
#include "storage/CMemoryStorageDevice.h"

namespace {

constexpr std::size_t kMaxInput = 1 << 17;

template <typename T>
void Run(const std::vector<std::uint8_t>& bytes, std::uint32_t sectorSize) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    ScanSettings::Instance().maxCarvedFileSize = 1 << 24;
    const std::uint32_t sectorSize = (size & 1) ? 4096 : 512;
    // The raw search hands over at least one whole sector.
    std::vector<std::uint8_t> bytes(data, data + size);
    bytes.resize((bytes.size() + sectorSize - 1) / sectorSize * sectorSize + (bytes.empty() ? sectorSize : 0), 0);
    Run<FileOLEAnalyser>(bytes, sectorSize);
    Run<FileLowDocAnalyser>(bytes, sectorSize);
    Run<FilePDFAnalyser>(bytes, sectorSize);
    Run<FileRTFAnalyser>(bytes, sectorSize);
    Run<FileWPDAnalyser>(bytes, sectorSize);
    Run<FileHTMAnalyser>(bytes, sectorSize);
    Run<FileUnicodeHTMAnalyser>(bytes, sectorSize);
    Run<FileEPSAnalyser>(bytes, sectorSize);
    Run<FileDWGAnalyser>(bytes, sectorSize);
    Run<FileDXFAnalyser>(bytes, sectorSize);
    Run<FileFH11Analyser>(bytes, sectorSize);
    Run<FileHLPAnalyser>(bytes, sectorSize);
    Run<FileCHMAnalyser>(bytes, sectorSize);
    Run<FileTTFAnalyser>(bytes, sectorSize);
    return 0;
}
