// The device a deep scan reads through: the scan walks the inner device block
// by block, in order, while a read-ahead thread keeps the next blocks queued in
// memory, so the searches never wait for the disk while they analyse the
// current block (the window). Reads that leave the window go straight to the
// inner device, which therefore must serialise its own reads.
//
// Every queued block carries its index: the window always holds the block the
// scan asked for, whatever block the read-ahead started at and whichever blocks
// it read or skipped. A block the read-ahead will not deliver (one before its
// start, one it has passed, or any block once it has ended) is read directly.
//
// Sectors that did not read: a block read from a disk (or a partition of
// one) keeps the sectors its read left unread (zeros). A disk stepping
// over a damaged area learns where the area ended only once a probe past it
// reads, which may be blocks later; so before a block with such sectors is
// handed to the scan (as the window or the look-ahead), the read-ahead is let
// run kSettleBlocks blocks past it, and what did not read is read again: the
// sectors the disk learned that read are scanned, and those it knows unread
// cost no read.
//
// The scan may also look at the block after the window (the look-ahead): it
// stays in the queue, where the read-ahead thread no longer touches it, and
// becomes the window at the next LoadBlock. Reads of sectors the window, the
// look-ahead or the queue hold are served from memory; only the rest goes to
// the inner device.
#pragma once

#include "storage/IStorageDevice.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

class CStorageDeviceWithCache final : public IStorageDevice {
public:
    // Sectors per block after construction (the deep scan sets 4 MiB worth).
    static constexpr std::uint32_t kDefaultBlockSize = 1000;
    // Blocks the read-ahead fills before its thread starts; the thread keeps
    // at most one more waiting.
    static constexpr std::size_t kQueueBound = 10;
    // Blocks the read-ahead reads past a block with sectors that did not read
    // before that block is handed to the scan (the queue holds them all).
    static constexpr std::int64_t kSettleBlocks = 9;
    // The settle waits for blocks the read-ahead queues: more than the queue
    // holds would never come.
    static_assert(kSettleBlocks <= static_cast<std::int64_t>(kQueueBound));

    // `inner` is borrowed and must outlive this device; it is never opened or
    // closed here.
    explicit CStorageDeviceWithCache(IStorageDevice* inner);
    // Stops a running read-ahead first.
    ~CStorageDeviceWithCache() override;

    // The sectors of the request that the window, the look-ahead or a queued
    // block holds are copied from memory; the others come from the inner
    // device. 0 when an inner read fails (sectors already copied stay in the
    // buffer). Scan thread only.
    int ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    // The queued blocks hold zeros where a sector did not read, which a
    // strict or marked reader must not get: a strict read is served from the
    // held blocks only while the disk has met no damage at all (a block is
    // queued after its read, so a block with such zeros comes with a damage
    // record), and goes straight to the inner device otherwise; a marked one
    // of a disk that marks cheaply takes from memory what each held block's
    // own reads read (see ReadHeldMarked).
    int ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    int ReadSectorsMarked(void* buffer, std::int64_t firstSector, std::int64_t count, SectorSpans* unread,
                          StepOverUse use = StepOverUse::kPass) override;
    // The disk's map is the inner device's: what it met, the read-ahead's
    // reads included.
    DamageMap* GetDamageMap() override;
    SectorSpans GetKnownUnreadSectors() override { return inner_ ? inner_->GetKnownUnreadSectors() : SectorSpans{}; }
    std::int64_t GetSectorCount() override;
    // The inner device's sector size; 512 without one.
    std::uint32_t GetSectorSize() override;
    int Open() override { return inner_ ? 1 : 0; }
    int Close() override { return inner_ ? 1 : 0; }

    // Sectors per block; drops the window's block. Not while the read-ahead
    // runs. Returns 1.
    int SetBlockSize(std::uint32_t sectors);
    std::uint32_t GetBlockSize() const { return blockSize_; }
    // Number of blocks covering the device (the last one may be partial).
    std::int64_t GetBlockCount();
    bool IsValidBlock(std::int64_t index);

    // Once `stopped` answers true (a scan's stop), nothing is read any more:
    // the read-ahead reads no new block (a stop is followed by at most the
    // read under way), a block is not read again to settle it, and LoadBlock
    // and LookAheadBytes serve only blocks held in memory or still being
    // read, so the scan searches every block read before the stop and no
    // other. Set before StartReadAhead; asked on both threads.
    void SetStop(std::function<bool()> stopped) { stop_ = std::move(stopped); }
    // Starts reading ahead at the block holding the given sector (the scan's
    // read-ahead start, which the application reads from its settings). The
    // read-ahead thread reads for the caller's reader (stop_owner): the
    // stops that reader added to the disk reach its reads.
    void StartReadAhead(std::int64_t startSector);
    // Makes the window hold block `index`: 1, or 0 without an inner device,
    // for an index past the last block, or after a stop for a block neither
    // held nor being read (the window is then unchanged). The
    // part of a last, partial block past the device end reads as zeros; a
    // block whose inner read failed reads as zeros too.
    int LoadBlock(std::int64_t index);
    // Ends the read-ahead thread and frees what it had queued. Idempotent.
    void StopReadAhead();

    // Block in the window, or -1.
    std::int64_t GetLoadedBlock() const { return loadedBlock_; }
    // The end of the blocks held in memory from the window's on without a
    // gap (window, look-ahead, queued blocks), in sectors; 0 with no block in
    // the window. After a stop, all there is to search.
    std::int64_t HeldEnd();
    // The end of what the window's block read: past its last sector, or at
    // the first of the unread sectors its reads left at its end (a read a
    // stop or a silent disk cut there); 0 with no block in the window.
    std::int64_t WindowReadEnd();
    // The window's bytes of [first, first + count) when the window holds all
    // of them (without copying), else null. Valid until the next LoadBlock.
    const std::uint8_t* WindowBytes(std::int64_t first, std::int64_t count) const;
    // The bytes of the block after the window, up to the device's end
    // (without copying): waits for the read-ahead to queue it, or reads it
    // itself when the read-ahead will not deliver it. Empty when the window
    // holds the last block or nothing. Valid until the next LoadBlock.
    std::span<const std::uint8_t> LookAheadBytes();

    // Blocks read by the read-ahead (before its start or by its thread) and
    // blocks LoadBlock had to read itself; for tests and measurements.
    std::int64_t ReadAheadBlocks() const;
    // The lowest block whose read found the inner device no longer answering
    // (its sectors read after that are zeros; later blocks hold nothing that
    // read); -1 while none did.
    std::int64_t FirstSilentBlock() const { return firstSilent_.load(); }
    std::int64_t DirectBlocks() const;

private:
    struct FreeBlock {
        void operator()(std::uint8_t* p) const;
    };
    using Buffer = std::unique_ptr<std::uint8_t[], FreeBlock>;
    struct Block {
        std::int64_t index;
        Buffer data;
        SectorSpans unread;    // what its read left unread
        bool settled = false;  // read again once handed to the scan
    };

    std::size_t BlockBytes() const;
    Buffer NewBuffer();
    // Reads block `index` into `data` (zeros past the device end or where the
    // inner read failed); the sectors left unread when the inner device says
    // which at no extra cost.
    SectorSpans ReadBlock(std::int64_t index, std::uint8_t* data);
    // Before block `index` (its bytes `data`) goes to the scan: once the
    // read-ahead has read kSettleBlocks past it, its unread sectors are read
    // again; `unread` keeps those that still do not read. Scan thread only.
    void Settle(std::int64_t index, std::uint8_t* data, SectorSpans& unread);
    void ReadAheadThread();
    // Under the lock: whether the read-ahead will still deliver block `index`.
    bool WillDeliver(std::int64_t index) const;
    void Recycle(Buffer data);
    // Sectors of the device in block `index` (fewer in the last block).
    std::int64_t SectorsOfBlock(std::int64_t index);
    // The bytes the scan thread holds in memory from `sector` on (window,
    // look-ahead or a queued block) and how many sectors of them; null when
    // none holds it; with `unread`, the sectors of that block its reads left
    // unread (zeros). Scan thread only.
    const std::uint8_t* HeldBytes(std::int64_t sector, std::int64_t& sectors, const SectorSpans** unread = nullptr);
    // A marked read once the disk met damage: held sectors that their
    // block's reads read are copied from memory; those it left unread are
    // read again through the inner device (or, once the disk stopped
    // answering, listed unread: what the scan holds is all there is), and
    // so are sectors none holds. 0 when an inner read is refused. Scan
    // thread only.
    int ReadHeldMarked(void* buffer, std::int64_t firstSector, std::int64_t count, SectorSpans* unread,
                       StepOverUse use);
    // Copies the held sectors of the request and reads the others through
    // `readGap` (buffer, first sector, count; 0 when it failed). Scan thread
    // only.
    using GapRead = std::function<int(std::uint8_t*, std::int64_t, std::int64_t)>;
    int ReadHeldOr(void* buffer, std::int64_t firstSector, std::int64_t count, const GapRead& readGap);
    // Whether the inner device has met no damage: the held blocks are whole.
    bool HeldBlocksAreWhole();
    bool Stopped() const { return stop_ && stop_(); }
    // After a stop, whether a read of [first, first + count) that memory
    // does not hold reaches past the blocks read: it is refused then, so the
    // results built after a stop read nothing the scan did not reach.
    bool RefusedAfterStop(std::int64_t first, std::int64_t count) const {
        return Stopped() && first + count > readUpTo_.load();
    }
    // Zeros in `count` sectors at `out`, listed unread: 0.
    int RefuseAfterStop(std::uint8_t* out, std::int64_t first, std::int64_t count, SectorSpans* unread);

    IStorageDevice* inner_;
    std::uint32_t blockSize_ = 0;
    std::uint32_t sectorSize_ = 512;
    // The window and its block belong to the scan thread alone.
    Buffer window_;
    SectorSpans windowUnread_;  // what the window's reads left unread
    std::int64_t loadedBlock_ = -1;
    // The look-ahead when the read-ahead did not deliver it: read by the scan
    // thread itself, handed to the window by the next LoadBlock of its block.
    Buffer ownLookAhead_;
    SectorSpans ownLookAheadUnread_;
    std::int64_t ownLookAheadBlock_ = -1;
    // Whether a marked read of the inner device costs no more than a plain
    // one: a disk reading around the damage its map knows, or a partition
    // of one (other devices' marked reads try failing pieces again).
    bool marksCheaply_ = false;

    // The queue, the read-ahead position and the spare buffers are shared
    // with the read-ahead thread and change only under queueLock_. Once a
    // block is queued, the read-ahead thread never touches its bytes again:
    // the scan thread reads them without the lock (look-ahead, ReadSectors)
    // and writes them when it settles the block, and only the scan thread
    // removes blocks from the queue.
    mutable std::mutex queueLock_;
    std::condition_variable dataReady_;  // a block was queued or the read-ahead ended
    std::condition_variable spaceFree_;  // the queue shrank, or the read-ahead is to end
    std::deque<Block> queue_;            // oldest first, rising indexes
    std::vector<Buffer> spare_;          // buffers of consumed blocks, reused by the read-ahead
    std::int64_t nextBlock_ = 0;         // next block the read-ahead reads
    std::int64_t lastBlock_ = -1;        // last block of the device
    std::int64_t inFlight_ = -1;         // block the thread is reading now, or -1
    bool running_ = false;               // the thread is to go on
    bool producing_ = false;             // the thread has not ended
    std::atomic<std::int64_t> firstSilent_{-1};
    std::atomic<std::int64_t> readUpTo_{0};  // the end of the furthest block read
    std::int64_t readAheadBlocks_ = 0;
    std::int64_t directBlocks_ = 0;
    std::thread thread_;
    std::function<bool()> stop_;  // see SetStop
};
