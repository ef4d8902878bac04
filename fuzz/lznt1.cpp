// Fuzz target: LZNT1 chunks and whole compression units read from damaged
// disks, plus the cutting of run lists into compression units. The decoder
// must stop inside its buffers whatever the bytes claim.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fs/ntfs/NtfsCompressionUnits.h"
#include "fs/ntfs/NtfsLznt1.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // First byte picks the output size, so short outputs are exercised too.
    const std::size_t capacity = (static_cast<std::size_t>(data[0]) + 1) * 64;
    const std::vector<std::uint8_t> input(data + 1, data + size);  // exact size: overreads are seen

    std::vector<std::uint8_t> chunkOut(capacity > 4096 ? 4096 : capacity);
    ntfs::DecompressLznt1Chunk(chunkOut, input);

    std::vector<std::uint8_t> unitOut(capacity * 4);
    ntfs::DecompressLznt1Unit(unitOut, input);

    // The same bytes as a run list: pairs of (start, length) in 16-bit steps.
    std::vector<DataRun> runs;
    for (std::size_t i = 0; i + 4 <= input.size() && runs.size() < 64; i += 4) {
        const std::int64_t start = static_cast<std::int16_t>(input[i] | input[i + 1] << 8);
        const std::int64_t length = input[i + 2] | input[i + 3] << 8;
        runs.push_back({start < 0 ? -1 : start, length});
    }
    std::vector<ntfs::CompressionPiece> pieces;
    ntfs::SplitIntoCompressionUnits(runs, pieces, {}, capacity);
    return 0;
}
