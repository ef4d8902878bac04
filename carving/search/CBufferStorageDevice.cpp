/*
 * Keeps consecutive batches in a ring of whole batches and answers reads from it when the window
 * covers them. Attach must come first, then AppendBatch with each scanned batch; after Close,
 * reads return 0 until the next Attach.
 */
#include "carving/search/CBufferStorageDevice.h"

#include <algorithm>
#include <cstring>

void CBufferStorageDevice::Attach(IStorageDevice* source, std::int64_t firstSector, std::uint32_t sectorSize,
                                  std::int64_t batchSectors, int batchCount) {
    source_ = source;
    sectorSize_ = sectorSize;
    windowFirst_ = firstSector;
    held_ = 0;
    writePos_ = 0;
    batchSectors_ = std::max<std::int64_t>(batchSectors, 0);
    capacity_ = batchSectors_ * std::max(batchCount, 0);
    // Grown batch by batch: a small device never holds the whole window.
    ring_.clear();
    open_ = true;
}

void CBufferStorageDevice::AppendBatch(const std::uint8_t* batch, std::int64_t first) {
    if (!open_ || !batch || capacity_ == 0) return;
    if (first != windowFirst_ + held_) {
        windowFirst_ = first;
        held_ = 0;
        writePos_ = 0;
    }
    // The write place is a multiple of the batch size and so is the capacity, so a batch never
    // wraps round the ring's end.
    const std::size_t end = static_cast<std::size_t>(writePos_ + batchSectors_) * sectorSize_;
    if (ring_.size() < end) ring_.resize(end);
    std::memcpy(ring_.data() + static_cast<std::size_t>(writePos_) * sectorSize_, batch,
                static_cast<std::size_t>(batchSectors_) * sectorSize_);
    writePos_ = (writePos_ + batchSectors_) % capacity_;
    // Once the ring is full, the new batch has overwritten the oldest one, and the window moves on
    // by a batch.
    if (held_ < capacity_) held_ += batchSectors_;
    else windowFirst_ += batchSectors_;
}

bool CBufferStorageDevice::Holds(std::int64_t first, std::int64_t count) const {
    // Subtracting from held_ instead of adding count to first avoids overflow. A true answer also
    // means that capacity_ is above 0, which the modulo in ReadSectors relies on.
    return open_ && count > 0 && first >= windowFirst_ && count <= held_ && first - windowFirst_ <= held_ - count;
}

int CBufferStorageDevice::ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) {
    if (!open_ || !buffer) return 0;
    if (!Holds(firstSector, count)) return source_ ? source_->ReadSectors(buffer, firstSector, count) : 0;
    // Before the ring is full its oldest sector sits at place 0.
    const std::int64_t oldest = held_ == capacity_ ? writePos_ : 0;
    // With batches of 4, a capacity of 12 and four batches from sector 100, the window starts at
    // 104 and writePos_ is 4. A read of 4 sectors at 110 gets place 10: two sectors come from
    // there and two from place 0.
    const std::int64_t place = (firstSector - windowFirst_ + oldest) % capacity_;
    const std::int64_t firstPart = std::min(count, capacity_ - place);
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::memcpy(out, ring_.data() + static_cast<std::size_t>(place) * sectorSize_,
                static_cast<std::size_t>(firstPart) * sectorSize_);
    if (firstPart < count)
        std::memcpy(out + static_cast<std::size_t>(firstPart) * sectorSize_, ring_.data(),
                    static_cast<std::size_t>(count - firstPart) * sectorSize_);
    return 1;
}

std::int64_t CBufferStorageDevice::GetSectorCount() { return source_ ? source_->GetSectorCount() : held_; }

int CBufferStorageDevice::Close() {
    ring_.clear();
    ring_.shrink_to_fit();
    open_ = false;
    return 1;
}
