/*
 * Turns a caching device into a sequence of deep-scan blocks and runs searches over them. Load
 * brings a block into the cache, trims it and its look-ahead to the scan's last sector, and fills
 * the single view that it hands out; the next successful Load overwrites that view.
 */
#include "engine/search/DeepBlockFeed.h"

#include "engine/search/IFileSystemSearchController.h"
#include "storage/CStorageDeviceWithCache.h"

#include <algorithm>

DeepBlockFeed::DeepBlockFeed(CStorageDeviceWithCache& cache, std::int64_t lastSector)
    : cache_(cache), lastSector_(std::min(lastSector, cache.GetSectorCount() - 1)), blockSectors_(cache.GetBlockSize()) {
    // A last sector of 1000 with 256-sector blocks gives 1000 / 256 + 1 = 4 blocks.
    blocks_ = lastSector_ < 0 || blockSectors_ <= 0 ? 0 : lastSector_ / blockSectors_ + 1;
}

const DeepBlock* DeepBlockFeed::Load(std::int64_t index) {
    if (index < 0 || index >= blocks_ || !cache_.LoadBlock(index)) return nullptr;
    const std::uint32_t sectorSize = cache_.GetSectorSize();
    const std::int64_t first = index * blockSectors_;
    // The last block may be short: block 3 of that example starts at 768 and holds 1000 - 768 + 1
    // = 233 sectors.
    const std::int64_t count = std::min(blockSectors_, lastSector_ - first + 1);
    const std::uint8_t* bytes = cache_.WindowBytes(first, count);
    if (!bytes) return nullptr;
    platform::Bytes lookAhead;
    // The last block gets no look-ahead, so Joined cannot run past the scan's end.
    if (index + 1 < blocks_) {
        // The look-ahead ends where the scan ends.
        const std::int64_t next = std::min(blockSectors_, lastSector_ - (first + blockSectors_) + 1);
        lookAhead = cache_.LookAheadBytes();
        lookAhead = lookAhead.first(std::min(lookAhead.size(), static_cast<std::size_t>(next) * sectorSize));
    }
    view_.Set(first, sectorSize, platform::Bytes(bytes, static_cast<std::size_t>(count) * sectorSize), lookAhead);
    return &view_;
}

void AnalyzeInBlocks(IStorageDevice& device, std::int64_t blockSectors,
                     std::initializer_list<ICompleteFileSystemSearchController*> searches) {
    if (blockSectors <= 0) return;
    CStorageDeviceWithCache cache(&device);
    // Must come before the feed is made, because its constructor takes the block size from the
    // cache.
    cache.SetBlockSize(static_cast<std::uint32_t>(blockSectors));
    cache.StartReadAhead(0);
    DeepBlockFeed feed(cache, device.GetSectorCount() - 1);
    // A block that does not load is skipped and the scan goes on; every search sees a block before
    // the next is loaded.
    for (std::int64_t b = 0; b < feed.Blocks(); ++b)
        if (const DeepBlock* block = feed.Load(b))
            for (ICompleteFileSystemSearchController* search : searches) search->AnalyzeBlock(*block);
    cache.StopReadAhead();
}
