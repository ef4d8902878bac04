#include "storage/CStorageDeviceWithCache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

#include "storage/CBasicPartitionDevice.h"
#include "storage/CDiskDevice.h"
#include "storage/DamageMap.h"
#include "storage/StopOwner.h"

namespace {

// Whether the device is a disk, or a partition of one, whose marked reads
// cost what its plain reads cost.
bool ReadsAroundKnownDamage(IStorageDevice* device) {
    while (device) {
        if (dynamic_cast<CDiskDevice*>(device)) return true;
        const auto* partition = dynamic_cast<CBasicPartitionDevice*>(device);
        if (!partition) return false;
        device = partition->GetParent();
    }
    return false;
}

}  // namespace

CStorageDeviceWithCache::CStorageDeviceWithCache(IStorageDevice* inner) : inner_(inner) {
    sectorSize_ = GetSectorSize();
    marksCheaply_ = ReadsAroundKnownDamage(inner_);
    SetBlockSize(kDefaultBlockSize);
}

CStorageDeviceWithCache::~CStorageDeviceWithCache() { StopReadAhead(); }

std::int64_t CStorageDeviceWithCache::GetSectorCount() { return inner_ ? inner_->GetSectorCount() : 0; }

DamageMap* CStorageDeviceWithCache::GetDamageMap() { return inner_ ? inner_->GetDamageMap() : DamageMap::None(); }

std::uint32_t CStorageDeviceWithCache::GetSectorSize() {
    const std::uint32_t size = inner_ ? inner_->GetSectorSize() : 0;
    return size ? size : 512;
}

std::size_t CStorageDeviceWithCache::BlockBytes() const {
    return static_cast<std::size_t>(blockSize_) * sectorSize_;
}

void CStorageDeviceWithCache::FreeBlock::operator()(std::uint8_t* p) const { std::free(p); }

CStorageDeviceWithCache::Buffer CStorageDeviceWithCache::NewBuffer() {
    // A block of megabytes lies in huge pages where the system gives them:
    // the first touch of its memory then costs a fault or two, not a
    // thousand (the read-ahead's first blocks are read on the scan's thread).
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    const std::size_t bytes = std::max<std::size_t>(BlockBytes(), 1);
    void* block = nullptr;
    if (bytes >= kHugePage) {
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        block = std::aligned_alloc(kHugePage, rounded);
        if (block) ::madvise(block, rounded, MADV_HUGEPAGE);
    } else {
        block = std::malloc(bytes);
    }
    if (!block) throw std::bad_alloc();
    return Buffer(static_cast<std::uint8_t*>(block));
}

int CStorageDeviceWithCache::SetBlockSize(std::uint32_t sectors) {
    blockSize_ = sectors;
    window_ = NewBuffer();
    std::memset(window_.get(), 0, BlockBytes());
    loadedBlock_ = -1;
    ownLookAhead_.reset();
    ownLookAheadBlock_ = -1;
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

SectorSpans CStorageDeviceWithCache::ReadBlock(std::int64_t index, std::uint8_t* data) {
    const std::int64_t first = index * blockSize_;
    // Clipped at the device end: the tail of a small device is read, and no
    // read reaches past the end (a disk would record that as a bad range).
    const std::int64_t count = std::min<std::int64_t>(blockSize_, GetSectorCount() - first);
    const std::size_t bytes = count > 0 ? static_cast<std::size_t>(count) * sectorSize_ : 0;
    SectorSpans unread;
    // A failed read leaves zeros, as the disks' own bad-sector handling does.
    const bool read = bytes > 0 && (marksCheaply_ ? inner_->ReadSectorsMarked(data, first, count, &unread)
                                                  : inner_->ReadSectors(data, first, count));
    if (!read) {
        std::memset(data, 0, bytes);
        // Nothing of a refused marked read is the disk's: all of it is unread.
        unread.clear();
        if (marksCheaply_ && count > 0) unread.push_back(SectorSpan{first, first + count});
    }
    if (inner_->GetDamageMap()->StoppedAnswering()) {
        // The read-ahead thread and the scan thread both read blocks.
        std::int64_t seen = firstSilent_.load();
        while ((seen < 0 || index < seen) && !firstSilent_.compare_exchange_weak(seen, index)) {
        }
    }
    if (bytes < BlockBytes()) std::memset(data + bytes, 0, BlockBytes() - bytes);
    // The read-ahead thread and the scan thread both read blocks.
    const std::int64_t end = first + std::max<std::int64_t>(count, 0);
    std::int64_t upTo = readUpTo_.load();
    while (upTo < end && !readUpTo_.compare_exchange_weak(upTo, end)) {
    }
    return unread;
}

void CStorageDeviceWithCache::Settle(std::int64_t index, std::uint8_t* data, SectorSpans& unread) {
    // After a stop what did not read stays unread: nothing more is read.
    if (unread.empty() || Stopped()) return;
    {
        // The read-ahead's probes past a damaged area find where it ends.
        std::unique_lock lock(queueLock_);
        const std::int64_t past = std::min(index + kSettleBlocks, lastBlock_);
        dataReady_.wait(lock, [&] {
            return !producing_ || !running_ || (nextBlock_ > past && (inFlight_ < 0 || inFlight_ > past));
        });
    }
    const std::int64_t first = index * blockSize_;
    SectorSpans still;
    // The stop may have come while the read-ahead went on.
    if (Stopped()) return;
    for (const SectorSpan& span : unread) {
        std::uint8_t* at = data + static_cast<std::size_t>(span.first - first) * sectorSize_;
        SectorSpans part;
        if (!inner_->ReadSectorsMarked(at, span.first, span.end - span.first, &part)) {
            std::memset(at, 0, static_cast<std::size_t>(span.end - span.first) * sectorSize_);
            part = {span};
        }
        for (const SectorSpan& p : part) AddUnreadSpan(&still, p);
    }
    unread = std::move(still);
}

void CStorageDeviceWithCache::StartReadAhead(std::int64_t startSector) {
    StopReadAhead();
    if (!inner_ || blockSize_ == 0) return;
    const std::int64_t blocks = GetBlockCount();
    std::int64_t next = std::clamp<std::int64_t>(startSector / blockSize_, 0, blocks);
    // The first blocks are read before the thread starts, so the scan finds
    // them waiting.
    std::deque<Block> filled;
    for (std::size_t i = 0; i < kQueueBound && next < blocks && !(stop_ && stop_()); ++i, ++next) {
        Block b{next, NewBuffer(), {}};
        b.unread = ReadBlock(b.index, b.data.get());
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
    // The read-ahead reads for the scan that started it: the scan's stop
    // reaches its reads, and no other reader's does.
    thread_ = std::thread([this, reader = stop_owner::Current()] {
        const stop_owner::WorkFor work(reader);
        ReadAheadThread();
    });
}

void CStorageDeviceWithCache::ReadAheadThread() {
    std::unique_lock lock(queueLock_);
    for (;;) {
        // Waits on the condition, not on a timer, while the queue is full.
        spaceFree_.wait(lock, [this] { return !running_ || queue_.size() <= kQueueBound; });
        if (!running_ || nextBlock_ > lastBlock_ || (stop_ && stop_())) break;
        const std::int64_t index = nextBlock_++;
        inFlight_ = index;
        Buffer data;
        if (!spare_.empty()) {
            data = std::move(spare_.back());
            spare_.pop_back();
        }
        lock.unlock();
        if (!data) data = NewBuffer();
        SectorSpans unread = ReadBlock(index, data.get());
        lock.lock();
        inFlight_ = -1;
        ++readAheadBlocks_;
        // A scan that jumped past this block no longer wants it.
        if (queue_.empty() || queue_.back().index < index) queue_.push_back({index, std::move(data), std::move(unread)});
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
    SectorSpans unread;
    bool settled = false;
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
            if (ownLookAheadBlock_ == index) {
                // The look-ahead the scan read itself (settled then) becomes the window.
                taken = std::move(ownLookAhead_);
                unread = std::move(ownLookAheadUnread_);
                ownLookAheadBlock_ = -1;
                settled = true;
                break;
            }
            if (!queue_.empty() && queue_.front().index == index) {
                taken = std::move(queue_.front().data);
                unread = std::move(queue_.front().unread);
                settled = queue_.front().settled;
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
        // After a stop a block that is not held is not read.
        if (!taken && Stopped()) return 0;
        if (taken) {
            Recycle(std::move(window_));
        } else {
            ++directBlocks_;
        }
    }
    if (taken) {
        window_ = std::move(taken);
    } else {
        unread = ReadBlock(index, window_.get());
    }
    if (!settled) Settle(index, window_.get(), unread);
    windowUnread_ = std::move(unread);
    loadedBlock_ = index;
    return 1;
}

std::span<const std::uint8_t> CStorageDeviceWithCache::LookAheadBytes() {
    if (!inner_ || loadedBlock_ < 0 || !IsValidBlock(loadedBlock_ + 1)) return {};
    const std::int64_t index = loadedBlock_ + 1;
    const auto bytes = static_cast<std::size_t>(SectorsOfBlock(index)) * sectorSize_;
    if (ownLookAheadBlock_ == index) return {ownLookAhead_.get(), bytes};
    std::uint8_t* queued = nullptr;
    SectorSpans unread;
    {
        std::unique_lock lock(queueLock_);
        for (;;) {
            for (Block& b : queue_)
                if (b.index == index) {
                    if (b.settled) return {b.data.get(), bytes};
                    queued = b.data.get();
                    unread = std::move(b.unread);
                    break;
                }
            if (queued || !WillDeliver(index)) break;
            if (index > nextBlock_ && queue_.empty() && inFlight_ < 0) nextBlock_ = index;
            dataReady_.wait(lock);
        }
        // After a stop a block that is not held is not read: the scan ends
        // with the window, as at the device's end.
        if (!queued && Stopped()) return {};
        if (!queued) ++directBlocks_;
    }
    if (queued) {
        // Only this thread reads a queued block's bytes or removes it.
        Settle(index, queued, unread);
        std::lock_guard guard(queueLock_);
        for (Block& b : queue_)
            if (b.index == index) {
                b.unread = std::move(unread);
                b.settled = true;
            }
        return {queued, bytes};
    }
    if (!ownLookAhead_) ownLookAhead_ = NewBuffer();
    unread = ReadBlock(index, ownLookAhead_.get());
    Settle(index, ownLookAhead_.get(), unread);
    ownLookAheadUnread_ = std::move(unread);
    ownLookAheadBlock_ = index;
    return {ownLookAhead_.get(), bytes};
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
    ownLookAhead_.reset();
    ownLookAheadBlock_ = -1;
    dataReady_.notify_all();
}

int CStorageDeviceWithCache::RefuseAfterStop(std::uint8_t* out, std::int64_t first, std::int64_t count,
                                             SectorSpans* unread) {
    std::memset(out, 0, static_cast<std::size_t>(std::max<std::int64_t>(count, 0)) * sectorSize_);
    if (unread) AddUnreadSpan(unread, SectorSpan{first, first + count});
    return 0;
}

std::int64_t CStorageDeviceWithCache::HeldEnd() {
    if (loadedBlock_ < 0) return 0;
    std::int64_t next = loadedBlock_ + 1;
    if (ownLookAheadBlock_ == next) ++next;
    {
        std::lock_guard guard(queueLock_);
        for (const Block& b : queue_)
            if (b.index == next) ++next;
    }
    return std::min(next * blockSize_, GetSectorCount());
}

std::int64_t CStorageDeviceWithCache::WindowReadEnd() {
    if (loadedBlock_ < 0) return 0;
    const std::int64_t first = loadedBlock_ * blockSize_;
    std::int64_t end = first + SectorsOfBlock(loadedBlock_);
    // Unread spans are ascending and joined: only the last can reach the end.
    if (!windowUnread_.empty() && windowUnread_.back().end >= end) end = std::max(first, windowUnread_.back().first);
    return end;
}

std::int64_t CStorageDeviceWithCache::SectorsOfBlock(std::int64_t index) {
    return std::clamp<std::int64_t>(GetSectorCount() - index * blockSize_, 0, blockSize_);
}

const std::uint8_t* CStorageDeviceWithCache::HeldBytes(std::int64_t sector, std::int64_t& sectors,
                                                      const SectorSpans** unread) {
    sectors = 0;
    const SectorSpans* marks = nullptr;
    if (sector < 0 || blockSize_ == 0) return nullptr;
    const std::int64_t index = sector / blockSize_;
    const std::int64_t offset = sector - index * blockSize_;
    // Sectors past the device's end are not the device's, whatever a
    // buffer holds there.
    const std::int64_t available = SectorsOfBlock(index) - offset;
    if (available <= 0) return nullptr;
    const std::uint8_t* data = nullptr;
    if (index == loadedBlock_) {
        data = window_.get();
        marks = &windowUnread_;
    } else if (index == ownLookAheadBlock_) {
        data = ownLookAhead_.get();
        marks = &ownLookAheadUnread_;
    } else {
        // Only this thread removes queued blocks, so the bytes stay put after
        // the lock is released.
        std::lock_guard guard(queueLock_);
        for (const Block& b : queue_)
            if (b.index == index) {
                data = b.data.get();
                marks = &b.unread;
            }
    }
    if (!data) return nullptr;
    if (unread) *unread = marks;
    sectors = available;
    return data + static_cast<std::size_t>(offset) * sectorSize_;
}

int CStorageDeviceWithCache::ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) {
    if (!inner_) return 0;
    return ReadHeldOr(buffer, firstSector, count, [this](std::uint8_t* out, std::int64_t first, std::int64_t n) {
        if (RefusedAfterStop(first, n)) return RefuseAfterStop(out, first, n, nullptr);
        return inner_->ReadSectors(out, first, n);
    });
}

int CStorageDeviceWithCache::ReadHeldOr(void* buffer, std::int64_t firstSector, std::int64_t count,
                                        const GapRead& readGap) {
    if (loadedBlock_ < 0 || count <= 0 || firstSector < 0)
        return readGap(static_cast<std::uint8_t*>(buffer), firstSector, count);
    auto* out = static_cast<std::uint8_t*>(buffer);
    int ok = 1;
    while (count > 0) {
        std::int64_t held = 0;
        std::int64_t done = 0;
        if (const std::uint8_t* bytes = HeldBytes(firstSector, held)) {
            done = std::min(count, held);
            std::memcpy(out, bytes, static_cast<std::size_t>(done) * sectorSize_);
        } else {
            // Up to the next block, which may be held.
            done = std::min(count, (firstSector / blockSize_ + 1) * blockSize_ - firstSector);
            if (!readGap(out, firstSector, done)) ok = 0;
        }
        out += static_cast<std::size_t>(done) * sectorSize_;
        firstSector += done;
        count -= done;
    }
    return ok;
}

bool CStorageDeviceWithCache::HeldBlocksAreWhole() {
    const ReadDamage met = inner_->GetDamageMap()->GetReadDamage();
    return met.unreadableSectors == 0 && met.skippedSectors == 0;
}

int CStorageDeviceWithCache::ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) {
    if (!inner_) return 0;
    if (!HeldBlocksAreWhole())
        return RefusedAfterStop(firstSector, count) ? 0 : inner_->ReadSectorsStrict(buffer, firstSector, count);
    return ReadHeldOr(buffer, firstSector, count, [this](std::uint8_t* out, std::int64_t first, std::int64_t n) {
        if (RefusedAfterStop(first, n)) return RefuseAfterStop(out, first, n, nullptr);
        return inner_->ReadSectorsStrict(out, first, n);
    });
}

int CStorageDeviceWithCache::ReadSectorsMarked(void* buffer, std::int64_t firstSector, std::int64_t count,
                                               SectorSpans* unread, StepOverUse use) {
    if (unread) unread->clear();
    if (!inner_) return 0;
    if (!HeldBlocksAreWhole()) {
        if (marksCheaply_) return ReadHeldMarked(buffer, firstSector, count, unread, use);
        if (RefusedAfterStop(firstSector, count)) return 0;
        return inner_->ReadSectorsMarked(buffer, firstSector, count, unread, use);
    }
    return ReadHeldOr(buffer, firstSector, count, [&](std::uint8_t* out, std::int64_t first, std::int64_t n) {
        if (RefusedAfterStop(first, n)) return RefuseAfterStop(out, first, n, unread);
        SectorSpans part;
        const int read = inner_->ReadSectorsMarked(out, first, n, &part, use);
        for (const SectorSpan& span : part) AddUnreadSpan(unread, span);
        return read;
    });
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

int CStorageDeviceWithCache::ReadHeldMarked(void* buffer, std::int64_t firstSector, std::int64_t count,
                                            SectorSpans* unread, StepOverUse use) {
    if (count <= 0 || firstSector < 0) return inner_->ReadSectorsMarked(buffer, firstSector, count, unread, use);
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::int64_t end = firstSector + count;
    for (std::int64_t at = firstSector; at < end;) {
        std::uint8_t* into = out + static_cast<std::size_t>(at - firstSector) * sectorSize_;
        std::int64_t held = 0;
        const SectorSpans* marks = nullptr;
        const std::uint8_t* bytes = loadedBlock_ >= 0 ? HeldBytes(at, held, &marks) : nullptr;
        std::int64_t done = 0;
        SectorSpans part;
        if (bytes) {
            done = std::min(end - at, held);
            for (const SectorSpan& span : marks ? *marks : SectorSpans{}) {
                const std::int64_t from = std::max(span.first, at), to = std::min(span.end, at + done);
                if (from < to) part.push_back(SectorSpan{from, to});
            }
            // What the block's own reads left unread the disk may have read
            // since; a disk that stopped answering has nothing more to give,
            // and after a stop nothing more is read.
            if (part.empty() || inner_->GetDamageMap()->StoppedAnswering() || Stopped()) {
                std::memcpy(into, bytes, static_cast<std::size_t>(done) * sectorSize_);
            } else if (!inner_->ReadSectorsMarked(into, at, done, &part, use)) {
                return 0;
            }
        } else {
            // Up to the next block, which may be held.
            done = std::min(end - at, (at / blockSize_ + 1) * blockSize_ - at);
            if (RefusedAfterStop(at, done) || !inner_->ReadSectorsMarked(into, at, done, &part, use)) return 0;
        }
        for (const SectorSpan& span : part) AddUnreadSpan(unread, span);
        at += done;
    }
    return 1;
}
