// Runs the mail and database analysers over arbitrary bytes the way the raw
// search does: Match on the first sector (with the rest of the input behind
// it), and on a match Analyse over a device holding the input. Whatever the
// bytes, a size stays between 0 and the largest carved file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "carving/analysers/MailDatabaseAnalysers.h"
#include "engine/ScanSettings.h"
#include "engine/search/CRawFileInfo.h"
#include "storage/CMemoryStorageDevice.h"

namespace {

constexpr std::size_t kMaxInput = 1 << 20;

template <typename T>
void Run(const std::vector<std::uint8_t>& bytes) {
    T analyser;
    CRawFileInfo record;
    if (!analyser.Match(SectorView(bytes), &record)) {
        if (record.GetSize() != 0 || record.GetTypeId() != 0) std::abort();
        return;
    }
    if (record.GetSize() == 0) {
        CMemoryStorageDevice device(bytes);
        analyser.Analyse(&record, &device);
    }
    if (record.GetSize() < 0 || record.GetSize() > ScanSettings::Instance().maxCarvedFileSize) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    ScanSettings::Instance().maxCarvedFileSize = 1 << 24;
    // The raw search hands over at least one whole sector.
    std::vector<std::uint8_t> bytes(data, data + size);
    bytes.resize((bytes.size() + 511) / 512 * 512 + (bytes.empty() ? 512 : 0), 0);
    Run<FilePSTAnalyser>(bytes);
    Run<FileDBXAnalyser>(bytes);
    Run<FileONEAnalyser>(bytes);
    Run<FileMNYAnalyser>(bytes);
    Run<FileMDBAnalyser>(bytes);
    Run<FileFCPEVENTAnalyser>(bytes);
    return 0;
}
