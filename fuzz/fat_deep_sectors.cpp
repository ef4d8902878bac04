// Runs arbitrary bytes as a small disk through the FAT deep search: every
// sector through the boot-sector, FAT-copy and directory-sector analysis and
// the candidates they propose, then the end of the search and the folder
// walk of every surviving candidate.
// Checks what must hold whatever the bytes: the records stay inside the
// device, survivors carry a score from the table, and each walk returns.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/builder/NullTreeBuilder.h"
#include "engine/search/DeepBlockFeed.h"
#include "fs/fat/CFATSearchedPartitionInfo.h"
#include "fs/fat/CFatCompleteSearch.h"
#include "storage/CMemoryStorageDevice.h"
#include "storage/CStorageDeviceWithCache.h"

namespace {

constexpr std::size_t kMaxDeviceBytes = 512 * 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > kMaxDeviceBytes) return 0;
    CMemoryStorageDevice device(std::vector<std::uint8_t>(data, data + size));
    const std::int64_t sectors = device.GetSectorCount();
    NullTreeBuilder builder;
    CFatCompleteSearch search;
    search.Attach({&device, &builder, nullptr});
    const ScanContext context;
    search.BeginSearch(context);
    // Two blocks, as the deep controller hands them over; candidates asked
    // for between them.
    CStorageDeviceWithCache cache(&device);
    cache.SetBlockSize(static_cast<std::uint32_t>(std::max<std::int64_t>(1, (sectors + 1) / 2)));
    cache.StartReadAhead(0);
    DeepBlockFeed feed(cache, sectors - 1);
    for (std::int64_t b = 0; b < feed.Blocks(); ++b) {
        if (const DeepBlock* block = feed.Load(b)) search.AnalyzeBlock(*block);
        std::vector<CSearchedPartitionInfo*> early;
        search.GetSearchedPartitions(early);
    }
    cache.StopReadAhead();
    search.EndSearch();

    for (const FatDirectorySectorRecord& r : search.DirectoryRecords())
        if (r.sector < 0 || r.sector >= sectors) std::abort();

    std::vector<CSearchedPartitionInfo*> partitions;
    search.GetSearchedPartitions(partitions);
    for (CSearchedPartitionInfo* p : partitions) {
        const auto* fat = dynamic_cast<CFATSearchedPartitionInfo*>(p);
        if (!fat || p->evidenceScore < 20 || p->evidenceScore > 100) std::abort();
        std::vector<CSearchedPartitionInfo*> one{p};
        search.BuildPartitionTree(one);
        search.AddLostFiles(one);
    }
    return 0;
}
