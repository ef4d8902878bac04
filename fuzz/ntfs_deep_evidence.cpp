// Fuzz target over the NTFS deep-search evidence: the input is a small disk
// walked as the deep search walks one (a window of at most 16 sectors per
// sector, blocks of 7 sectors so that log pages are cut by block ends), then
// every candidate is finished and scored and saved and loaded again. The
// first byte chooses whether boot sectors are analysed and how the disk is
// split into blocks.
#include "engine/CMemoryRSData.h"
#include "fs/ntfs/NtfsCandidateMaking.h"
#include "fs/ntfs/NtfsDeepEvidence.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t choice = data[0];
    // The disk: the rest of the input, in whole sectors, copied so that a
    // read past its end is caught.
    std::vector<std::uint8_t> disk(data + 1, data + size);
    disk.resize(disk.size() / 512 * 512);
    const auto sectors = static_cast<std::int64_t>(disk.size() / 512);
    const std::int64_t blockSectors = 1 + (choice >> 1) % 16;
    // The device may claim more sectors than the input holds, as a partly
    // read disk does; candidates reach past the input.
    NtfsDeepEvidence evidence({sectors + (choice >> 5) * 1000, 512});
    for (std::int64_t first = 0; first < sectors; first += blockSectors) {
        const std::int64_t count = std::min(blockSectors, sectors - first);
        std::vector<std::uint8_t> block(disk.begin() + first * 512, disk.begin() + (first + count) * 512);
        for (std::int64_t s = first; s < first + count; ++s) {
            const std::int64_t window = std::min<std::int64_t>(16, first + count - s);
            evidence.AnalyzeSector(s, ntfs::Bytes(block).subspan((s - first) * 512, window * 512), choice & 1);
        }
        evidence.AnalyzeBlock(block, first, count);
    }
    evidence.mft.CloseGroup();
    evidence.Finish();
    for (const auto& [key, c] : evidence.candidates.Entries()) {
        CMemoryRSData out;
        c->Save(&out);
        CMemoryRSData in(out.Bytes());
        CSearchedNTFSPartitionInfo loaded;
        loaded.Load(&in);
        if (loaded.evidenceFlags != c->evidenceFlags || loaded.evidenceScore != c->evidenceScore) __builtin_trap();
        // Every candidate starts on the device and keeps a flag.
        if (c->GetClusterBaseSector() < 0 || c->evidenceFlags == 0) __builtin_trap();
    }
    return 0;
}
