// One block of the deep scan as every deep search sees it: its first sector,
// its bytes and the bytes of the block after it (the look-ahead, empty at the
// device's end), read-only. The deep controller fills one per block from the
// read-ahead device's window and queue without copying them; the bytes belong
// to the read-ahead device and stay valid only while the search analyses the
// block. A search keeps no pointer into them afterwards.
//
// Data cut by the block's end (a record, an index buffer, an entry set) is
// read whole through Joined, the one way searches join across blocks: near
// the end it answers from a small seam, the block's last bytes followed by
// the look-ahead's first ones, copied once per block.
#pragma once

#include "platform/os/ByteReader.h"

#include <cstdint>
#include <vector>

class DeepBlock {
public:
    // Joined hands out at most this many sectors' bytes from one sector, or
    // kJoinMinBytes where that is more.
    static constexpr std::size_t kJoinSectors = 16;
    static constexpr std::size_t kJoinMinBytes = 16 * 1024;

    DeepBlock() = default;
    DeepBlock(std::int64_t first, std::uint32_t sectorSize, platform::Bytes bytes, platform::Bytes lookAhead) {
        Set(first, sectorSize, bytes, lookAhead);
    }
    DeepBlock(const DeepBlock&) = delete;
    DeepBlock& operator=(const DeepBlock&) = delete;

    // A new block: `bytes` holds whole sectors from sector `first`,
    // `lookAhead` the sectors after them (borrowed). A sector size of 0
    // reads as 512.
    void Set(std::int64_t first, std::uint32_t sectorSize, platform::Bytes bytes, platform::Bytes lookAhead);

    std::int64_t First() const { return first_; }
    // Sectors of the block; End() is the sector after the last one.
    std::int64_t Count() const { return count_; }
    std::int64_t End() const { return first_ + count_; }
    std::uint32_t SectorSize() const { return sectorSize_; }
    bool Holds(std::int64_t sector) const { return sector >= first_ && sector < End(); }

    platform::Bytes Bytes() const { return bytes_; }
    platform::Bytes LookAhead() const { return lookAhead_; }
    // The bytes of one sector of the block; empty outside it.
    platform::Bytes Sector(std::int64_t sector) const;
    // The bytes from a sector of the block to the block's end; empty outside it.
    platform::Bytes ToEnd(std::int64_t sector) const;
    // The most bytes Joined hands out: kJoinSectors sectors, at least kJoinMinBytes.
    std::size_t JoinBytes() const { return joinBytes_; }
    // Up to `bytes` bytes (at most JoinBytes()) in one piece from the start of
    // a sector of the block, running on into the look-ahead where the block
    // ends first; fewer where the device ends. Empty outside the block.
    platform::Bytes Joined(std::int64_t sector, std::size_t bytes) const;

private:
    std::int64_t first_ = 0;
    std::int64_t count_ = 0;
    std::uint32_t sectorSize_ = 512;
    std::size_t joinBytes_ = kJoinMinBytes;
    platform::Bytes bytes_;
    platform::Bytes lookAhead_;
    // The block's last JoinBytes() (fewer in a small block), then the
    // look-ahead's first JoinBytes(); seamStart_ is the block offset of its
    // first byte.
    std::vector<std::uint8_t> seam_;
    std::size_t seamStart_ = 0;
};
