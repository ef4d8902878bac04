// Fuzz target over the record steps of the NTFS deep search: the input is a
// small disk walked by the search in blocks of 1 to 16 sectors (so records
// and index buffers are cut by block ends and read whole through the
// look-ahead), then the scan is ended and every candidate's tree is rebuilt
// from the noted records. The first byte chooses the block size and whether
// boot sectors are analysed.
#include "engine/search/DeepBlockFeed.h"
#include "engine/search/ScanContext.h"
#include "fs/ntfs/NtfsDeepSearch.h"
#include "storage/CMemoryStorageDevice.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t choice = data[0];
    std::vector<std::uint8_t> disk(data + 1, data + size);
    disk.resize(disk.size() / 512 * 512);
    const auto sectors = static_cast<std::int64_t>(disk.size() / 512);
    if (sectors == 0) return 0;
    const std::int64_t block = 1 + (choice >> 1) % 16;
    ScanContext context;
    context.switches.analyseBootSectors = (choice & 1) != 0;
    CMemoryStorageDevice device(disk, 512);

    CNTFSSearchController search;
    search.Attach({&device, nullptr, nullptr});
    search.BeginSearch(context);
    AnalyzeInBlocks(device, block, {&search});
    search.EndSearch();

    // Record runs are noted in ascending order and cover records on the disk.
    const auto& runs = search.Records()->RecordRuns();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].count < 1 || runs[i].firstSector < 0 || runs[i].firstSector >= sectors) __builtin_trap();
        if (i > 0 && runs[i].firstSector <= runs[i - 1].firstSector) __builtin_trap();
    }
    std::vector<CSearchedPartitionInfo*> candidates;
    search.GetSearchedPartitions(candidates);
    int n = 0;
    for (CSearchedPartitionInfo* c : candidates) {
        if (c->GetSearchController() != &search) __builtin_trap();
        search.MakePartitionTree(c, ++n);
    }
    return 0;
}
