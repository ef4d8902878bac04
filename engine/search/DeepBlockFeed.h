// Hands the blocks of a read-ahead device out as deep blocks, one after the
// other: each block's view points into the device's window, its look-ahead
// into the next block the read-ahead has queued. The deep controller walks a
// scan with it; tests, tools and fuzz targets run deep searches over a device
// with AnalyzeInBlocks.
#pragma once

#include "engine/search/DeepBlock.h"

#include <cstdint>
#include <initializer_list>

class CStorageDeviceWithCache;
class ICompleteFileSystemSearchController;
class IStorageDevice;

class DeepBlockFeed {
public:
    // The blocks of `cache` (borrowed) up to the one holding `lastSector`;
    // the last block and its look-ahead end after that sector.
    DeepBlockFeed(CStorageDeviceWithCache& cache, std::int64_t lastSector);

    std::int64_t Blocks() const { return blocks_; }
    // Loads block `index` into the cache's window; its view, valid until the
    // next Load, or null past the last block.
    const DeepBlock* Load(std::int64_t index);

private:
    CStorageDeviceWithCache& cache_;
    std::int64_t lastSector_;
    std::int64_t blockSectors_;
    std::int64_t blocks_ = 0;
    DeepBlock view_;
};

// Hands every block of `device` (blocks of `blockSectors`, read ahead as in
// the deep scan) to each search in turn, as the deep controller does between
// BeginSearch and EndSearch, which stay the caller's.
void AnalyzeInBlocks(IStorageDevice& device, std::int64_t blockSectors,
                     std::initializer_list<ICompleteFileSystemSearchController*> searches);
