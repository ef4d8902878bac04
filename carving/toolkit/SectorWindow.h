// A cursor over the sectors of a carved file for the analysers' size walks:
// maps a byte offset from the file's start to the loaded data, reading a
// block of up to 128 sectors (and the first sector of the next block) at a
// time, and hands out a view with its available length, so no analyser reads
// past what was loaded. Every load first asks the raw search's stop check.
#pragma once

#include <cstdint>
#include <vector>

#include "carving/analysers/IRawFileAnalyser.h"

class IStorageDevice;

class SectorWindow {
public:
    // Bytes of one load: 129 sectors of 4096 bytes. Larger sectors get
    // blocks of fewer sectors so that a load never needs more.
    static constexpr std::size_t kBufferBytes = 129 * 4096;
    static constexpr std::int64_t kBlockSectors = 128;
    // A walk that asks for the bytes at one offset this many times in a row
    // stands still (a length that wrapped round to 0, say): the asks after
    // that are answered as a failed read, which ends it.
    static constexpr int kMostRepeats = 4096;
    // A walk that goes back and forth over bytes it loaded before reads
    // nothing new either: it may ask for bytes at or before its last ask
    // this many times for each byte a load brought in, and kFreeStepBack
    // times besides; then the walk is over, and every ask after is answered
    // as a failed read. Steps forward are not counted (a walk that only goes
    // forward ends where its bytes do); loads after the first window are
    // charged to the walk's budget.
    static constexpr std::uint64_t kStepBackPerLoadedByte = 16;
    static constexpr std::uint64_t kFreeStepBack = 65536;

    SectorWindow(IStorageDevice* device, std::int64_t startSector);

    // The bytes from `offset` to the end of the loaded data (at least the
    // rest of that sector unless the device ends); empty when the offset lies
    // past the device's end, a read fails, the stop check says stop, the
    // walk stands still at `offset` or has stepped back all it may.
    SectorView GetSector(std::uint64_t offset);

    std::uint32_t SectorSize() const { return sectorSize_; }
    // Sectors a block holds (128, fewer for sectors above 4096 bytes).
    std::int64_t BlockSectors() const { return blockSectors_; }

private:
    bool Load(std::int64_t block);
    // Counts an ask at or before the last one; false when it is refused.
    bool StepBack(std::uint64_t offset);

    IStorageDevice* device_;
    std::int64_t start_;
    std::uint32_t sectorSize_ = 512;
    std::int64_t blockSectors_ = kBlockSectors;
    std::int64_t loadedBlock_ = -1;
    std::size_t loadedBytes_ = 0;
    std::uint64_t lastOffset_ = 0;
    int repeats_ = 0;  // asks for lastOffset_ in a row, after the first
    std::uint64_t stepBackLeft_ = kFreeStepBack;
    bool over_ = false;  // the walk stepped back all it may
    std::vector<std::uint8_t> buffer_;
};
