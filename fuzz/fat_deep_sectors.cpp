// Runs arbitrary bytes as a small disk through the FAT deep search: every
// sector through the boot-sector, FAT-copy and directory-sector analysis and
// the candidates they propose, then the end of the search, the saved
// directory records, and the folder walk of every surviving candidate.
// Checks what must hold whatever the bytes: the records stay inside the
// device, survivors carry a score from the table, and each walk returns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/CMemoryRSData.h"
#include "engine/builder/NullTreeBuilder.h"
#include "fs/fat/CFATSearchedPartitionInfo.h"
#include "fs/fat/CFatCompleteSearch.h"
#include "storage/CMemoryStorageDevice.h"

namespace {

constexpr std::size_t kMaxDeviceBytes = 512 * 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > kMaxDeviceBytes) return 0;
    CMemoryStorageDevice device(std::vector<std::uint8_t>(data, data + size));
    const std::int64_t sectors = device.GetSectorCount();
    NullTreeBuilder builder;
    CFatCompleteSearch search;
    search.SetTreeBuilder(&builder);
    search.SetDevice(&device);
    const ScanContext context;
    search.BeginSearch(context);
    // Two blocks, as the deep controller hands them over.
    const std::int64_t half = sectors / 2;
    search.AnalyzeSectors(0, half);
    std::vector<CSearchedPartitionInfo*> early;
    search.GetSearchedPartitions(early);
    search.AnalyzeSectors(half, sectors - half);
    search.EndSearch();

    for (const FatDirectorySectorRecord& r : search.DirectoryRecords())
        if (r.sector < 0 || r.sector >= sectors) std::abort();
    CMemoryRSData saved;
    search.SaveSearchState(&saved);
    if (saved.Bytes().size() != 4 + 16 * search.DirectoryRecords().size()) std::abort();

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
