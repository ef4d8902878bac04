#include "storage/CStorageDeviceWithCache.h"

#include <algorithm>
#include <cstring>

CStorageDeviceWithCache::CStorageDeviceWithCache(IStorageDevice* inner) : inner_(inner) {
    sectorSize_ = GetSectorSize();
    SetBlockSize(kDefaultBlockSize);
}

CStorageDeviceWithCache::~CStorageDeviceWithCache() { StopReadAhead(); }

std::int64_t CStorageDeviceWithCache::GetSectorCount() { return inner_ ? inner_->GetSectorCount() : 0; }

std::uint32_t CStorageDeviceWithCache::GetSectorSize() {
    const std::uint32_t size = inner_ ? inner_->GetSectorSize() : 0;
    return size ? size : 512;
}

std::size_t CStorageDeviceWithCache::BlockBytes() const {
    return static_cast<std::size_t>(blockSize_) * sectorSize_;
}

CStorageDeviceWithCache::Buffer CStorageDeviceWithCache::NewBuffer() {
    return Buffer(new std::uint8_t[std::max<std::size_t>(BlockBytes(), 1)]);
}

int CStorageDeviceWithCache::SetBlockSize(std::uint32_t sectors) {
    blockSize_ = sectors;
    window_ = NewBuffer();
    std::memset(window_.get(), 0, BlockBytes());
    loadedBlock_ = -1;
    std::lock_guard guard(queueLock_);
    spare_.clear();  // sized for the old block
    return 1;
}

std::int64_t CStorageDeviceWithCache::GetBlockCount() {
    if (blockSize_ == 0) return 0;
    const std::int64_t sectors = GetSectorCount();
    return sectors <= 0 ? 0 : (sectors - 1) / blockSize_ + 1;
}

bool CStorageDeviceWithCache::IsValidBlock(std::int64_t index) { return index >= 0 && index < GetBlockCount(); }

void CStorageDeviceWithCache::ReadBlock(std::int64_t index, std::uint8_t* data) {
    const std::int64_t first = index * blockSize_;
    // Clipped at the device end: the tail of a small device is read, and no
    // read reaches past the end (a disk would record that as a bad range).
    const std::int64_t count = std::min<std::int64_t>(blockSize_, GetSectorCount() - first);
    const std::size_t bytes = count > 0 ? static_cast<std::size_t>(count) * sectorSize_ : 0;
    // A failed read leaves zeros, as the disks' own bad-sector handling does.
    if (bytes == 0 || !inner_->ReadSectors(data, first, count)) std::memset(data, 0, bytes);
    if (bytes < BlockBytes()) std::memset(data + bytes, 0, BlockBytes() - bytes);
}

void CStorageDeviceWithCache::StartReadAhead(std::int64_t startSector) {
    StopReadAhead();
    if (!inner_ || blockSize_ == 0) return;
    const std::int64_t blocks = GetBlockCount();
    std::int64_t next = std::clamp<std::int64_t>(startSector / blockSize_, 0, blocks);
    // The first blocks are read before the thread starts, so the scan finds
    // them waiting.
    std::deque<Block> filled;
    for (std::size_t i = 0; i < kQueueBound && next < blocks; ++i, ++next) {
        Block b{next, NewBuffer()};
        ReadBlock(b.index, b.data.get());
        filled.push_back(std::move(b));
    }
    std::lock_guard guard(queueLock_);
    readAheadBlocks_ += static_cast<std::int64_t>(filled.size());
    queue_ = std::move(filled);
    nextBlock_ = next;
    lastBlock_ = blocks - 1;
    inFlight_ = -1;
    running_ = true;
    producing_ = true;
    thread_ = std::thread(&CStorageDeviceWithCache::ReadAheadThread, this);
}

void CStorageDeviceWithCache::ReadAheadThread() {
    std::unique_lock lock(queueLock_);
    for (;;) {
        // Waits on the condition, not on a timer, while the queue is full.
        spaceFree_.wait(lock, [this] { return !running_ || queue_.size() <= kQueueBound; });
        if (!running_ || nextBlock_ > lastBlock_) break;
        const std::int64_t index = nextBlock_++;
        inFlight_ = index;
        Buffer data;
        if (!spare_.empty()) {
            data = std::move(spare_.back());
            spare_.pop_back();
        }
        lock.unlock();
        if (!data) data = NewBuffer();
        ReadBlock(index, data.get());
        lock.lock();
        inFlight_ = -1;
        ++readAheadBlocks_;
        // A scan that jumped past this block no longer wants it.
        if (queue_.empty() || queue_.back().index < index) queue_.push_back({index, std::move(data)});
        dataReady_.notify_all();
    }
    producing_ = false;
    dataReady_.notify_all();
}

bool CStorageDeviceWithCache::WillDeliver(std::int64_t index) const {
    for (const Block& b : queue_)
        if (b.index == index) return true;
    return producing_ && running_ && (index == inFlight_ || index >= nextBlock_);
}

void CStorageDeviceWithCache::Recycle(Buffer data) {
    if (spare_.size() <= kQueueBound) spare_.push_back(std::move(data));
}

int CStorageDeviceWithCache::LoadBlock(std::int64_t index) {
    if (!inner_ || !IsValidBlock(index)) return 0;
    Buffer taken;
    {
        std::unique_lock lock(queueLock_);
        for (;;) {
            bool dropped = false;
            while (!queue_.empty() && queue_.front().index < index) {
                Recycle(std::move(queue_.front().data));
                queue_.pop_front();
                dropped = true;
            }
            if (dropped) spaceFree_.notify_all();
            if (!queue_.empty() && queue_.front().index == index) {
                taken = std::move(queue_.front().data);
                queue_.pop_front();
                spaceFree_.notify_all();
                break;
            }
            // A wait for a block that can no longer come would never end.
            if (!WillDeliver(index)) break;
            // A scan ahead of the read-ahead moves it on instead of waiting
            // for the blocks in between.
            if (index > nextBlock_ && queue_.empty() && inFlight_ < 0) nextBlock_ = index;
            dataReady_.wait(lock);
        }
        if (taken) {
            Recycle(std::move(window_));
        } else {
            ++directBlocks_;
        }
    }
    if (taken) {
        window_ = std::move(taken);
    } else {
        ReadBlock(index, window_.get());
    }
    loadedBlock_ = index;
    return 1;
}

void CStorageDeviceWithCache::StopReadAhead() {
    {
        std::lock_guard guard(queueLock_);
        running_ = false;
    }
    spaceFree_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard guard(queueLock_);
    producing_ = false;
    queue_.clear();
    spare_.clear();
    dataReady_.notify_all();
}

int CStorageDeviceWithCache::ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) {
    if (!inner_) return 0;
    if (loadedBlock_ < 0 || count <= 0) return inner_->ReadSectors(buffer, firstSector, count);
    const std::int64_t windowStart = loadedBlock_ * blockSize_;
    // The window ends at the device end: sectors past it are not the
    // device's, whatever the window holds there.
    const std::int64_t windowEnd = std::min(windowStart + blockSize_, GetSectorCount());
    auto* out = static_cast<std::uint8_t*>(buffer);
    int ok = 1;
    std::int64_t done = 0;
    if (firstSector < windowStart) {
        done = std::min(count, windowStart - firstSector);
        if (!inner_->ReadSectors(out, firstSector, done)) ok = 0;
        if (done >= count) return ok;
    } else if (firstSector < windowEnd) {
        done = std::min(firstSector + count, windowEnd) - firstSector;
        std::memcpy(out, window_.get() + (firstSector - windowStart) * sectorSize_,
                    static_cast<std::size_t>(done) * sectorSize_);
        if (done >= count) return ok;
    }
    if (!inner_->ReadSectors(out + done * sectorSize_, firstSector + done, count - done)) ok = 0;
    return ok;
}

const std::uint8_t* CStorageDeviceWithCache::WindowBytes(std::int64_t first, std::int64_t count) const {
    if (loadedBlock_ < 0 || count < 0) return nullptr;
    const std::int64_t windowStart = loadedBlock_ * blockSize_;
    const std::int64_t windowEnd = std::min(windowStart + blockSize_, inner_->GetSectorCount());
    if (first < windowStart || first > windowEnd || count > windowEnd - first) return nullptr;
    return window_.get() + (first - windowStart) * sectorSize_;
}

std::int64_t CStorageDeviceWithCache::ReadAheadBlocks() const {
    std::lock_guard guard(queueLock_);
    return readAheadBlocks_;
}

std::int64_t CStorageDeviceWithCache::DirectBlocks() const {
    std::lock_guard guard(queueLock_);
    return directBlocks_;
}
