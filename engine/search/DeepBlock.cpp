/*
 * Gives searches views into one block, and bridges its end with a small copied seam. Set must run
 * for each new block, as it rebuilds the seam; the other methods only slice the borrowed bytes or
 * that seam, so their results last no longer than the block.
 */
#include "engine/search/DeepBlock.h"

#include <algorithm>

void DeepBlock::Set(std::int64_t first, std::uint32_t sectorSize, platform::Bytes bytes, platform::Bytes lookAhead) {
    first_ = first;
    sectorSize_ = sectorSize ? sectorSize : 512;
    // Sectors of 512 bytes give 16384, the minimum; sectors of 4096 give 65536.
    joinBytes_ = std::max(kJoinMinBytes, kJoinSectors * sectorSize_);
    // A partial sector at the end is dropped: 1300 bytes at 512 become 1024.
    bytes_ = bytes.first(bytes.size() / sectorSize_ * sectorSize_);
    lookAhead_ = lookAhead.first(lookAhead.size() / sectorSize_ * sectorSize_);
    count_ = static_cast<std::int64_t>(bytes_.size() / sectorSize_);
    seam_.clear();
    seamStart_ = bytes_.size();
    if (lookAhead_.empty()) return;
    const std::size_t tail = std::min(joinBytes_, bytes_.size());
    const std::size_t head = std::min(joinBytes_, lookAhead_.size());
    seamStart_ = bytes_.size() - tail;
    seam_.reserve(2 * joinBytes_);
    seam_.insert(seam_.end(), bytes_.end() - static_cast<std::ptrdiff_t>(tail), bytes_.end());
    seam_.insert(seam_.end(), lookAhead_.begin(), lookAhead_.begin() + static_cast<std::ptrdiff_t>(head));
}

platform::Bytes DeepBlock::Sector(std::int64_t sector) const {
    if (!Holds(sector)) return {};
    return bytes_.subspan(static_cast<std::size_t>(sector - first_) * sectorSize_, sectorSize_);
}

platform::Bytes DeepBlock::ToEnd(std::int64_t sector) const {
    if (!Holds(sector)) return {};
    return bytes_.subspan(static_cast<std::size_t>(sector - first_) * sectorSize_);
}

platform::Bytes DeepBlock::Joined(std::int64_t sector, std::size_t bytes) const {
    if (!Holds(sector)) return {};
    bytes = std::min(bytes, joinBytes_);
    const std::size_t offset = static_cast<std::size_t>(sector - first_) * sectorSize_;
    // In a 65536-byte block of 512-byte sectors the seam starts at 49152. Asking for 1024 bytes at
    // offset 65024 runs past the end, so they come from seam offset 15872: the last 512 of the
    // block, then 512 of the look-ahead.
    if (offset + bytes <= bytes_.size() || seam_.empty()) return bytes_.subspan(offset, std::min(bytes, bytes_.size() - offset));
    // Within joinBytes_ of the end, so inside the seam.
    const std::size_t at = offset - seamStart_;
    return platform::Bytes(seam_).subspan(at, std::min(bytes, seam_.size() - at));
}
