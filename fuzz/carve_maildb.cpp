// Runs the mail and database analysers over arbitrary bytes the way the raw
// search does: Match on the first sector (with the rest of the input behind
// it), and on a match Analyse over a device holding the input. Whatever the
// bytes, a size stays between 0 and the largest carved file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "carving/analysers/MailDatabaseAnalysers.h"
#include "fuzz/CarveFuzzRun.h"

namespace {

constexpr std::int64_t kLargestFile = 1 << 24;
constexpr std::size_t kMaxInput = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    // The raw search hands over at least one whole sector.
    std::vector<std::uint8_t> bytes(data, data + size);
    bytes.resize((bytes.size() + 511) / 512 * 512 + (bytes.empty() ? 512 : 0), 0);
    CarveFuzzRun<FilePSTAnalyser>(bytes, 512, kLargestFile);
    CarveFuzzRun<FileDBXAnalyser>(bytes, 512, kLargestFile);
    CarveFuzzRun<FileONEAnalyser>(bytes, 512, kLargestFile);
    CarveFuzzRun<FileMNYAnalyser>(bytes, 512, kLargestFile);
    CarveFuzzRun<FileMDBAnalyser>(bytes, 512, kLargestFile);
    CarveFuzzRun<FileFCPEVENTAnalyser>(bytes, 512, kLargestFile);
    return 0;
}
