// The reads of one disk, made on a thread of their own, each waited for
// until it comes back or a stop comes. Nothing else ends the wait: a drive
// that holds a read (a sector it takes a minute to fail, a drive that
// answers one request at a time while it retries one) is a drive that may
// still answer, and the system bounds a hung drive itself (its command
// timeouts and resets end in an error). A stop leaves the read in the
// system: the next read first waits for it to come back (or for the next
// stop), so a read a stop left is not made again over the same sectors
// before the drive has answered it, and what it answered still counts: for
// the device whose read it was (Wait::owner), whichever opening of the disk
// waited for it. Its own next read hands the answer over (Result::earlier),
// or, once another opening took it off the drive, TakeKept.
#pragma once

#include "platform/os/BlockDevice.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <mutex>
#include <condition_variable>

class DiskReader {
public:
    // The longest read a disk hands over at once.
    static constexpr std::size_t kLongestPiece = std::size_t{4} << 20;
    // Reads are made in requests of at most this many bytes (the reading
    // thread's buffer is no larger): a drive that hangs in the middle of a
    // long read gives nothing of the request it hangs in (the system holds
    // that read whole), so what read before it is delivered, and a file
    // being recovered keeps it.
    static constexpr std::size_t kPiece = std::size_t{256} << 10;

    // Whether a stop came; a read a stop finds waiting is left to the system.
    using Stop = std::function<bool()>;
    struct Wait {
        Stop stop;
        // A read that takes longer than this is slow (its failing sector
        // costs as long at every read); it is waited for all the same.
        std::chrono::milliseconds slowAfter{0};
        // For what is told of the read held (disk_held_read).
        std::uint32_t sectorSize = 512;
        // Once a read has been held this long, and again each time as long
        // after the answer, `waitOn` is asked (on the caller's thread)
        // whether it is waited for on: false gives it up as a stop does.
        // Empty: never asked.
        std::chrono::milliseconds askAfter{0};
        std::function<bool()> waitOn;
        // The device the read is for (a disk's opening, by a number of its
        // own; 0: none): a read a stop left is answered to it alone, never
        // to another opening at the path.
        std::uint64_t owner = 0;
    };
    // What a read left by a stop answered once it came back.
    struct Earlier {
        std::uint64_t offset = 0;
        std::size_t bytes = 0;
        platform::BlockReadResult read;
        bool slow = false;
    };
    struct Result {
        // A stop ended the wait: read.bytes came back before it (whole
        // requests), the rest is unknown.
        bool stopped = false;
        // Of those, the ones Wait::waitOn gave up.
        bool givenUp = false;
        platform::BlockReadResult read;  // what the device answered
        // With an error: the length of the request whose read failed without
        // delivering a byte (its failing sector lies anywhere in it); 0 when
        // the failing read delivered what came before the failure.
        std::size_t failedPieceBytes = 0;
        bool slow = false;  // a request of it took longer than Wait::slowAfter
        std::optional<Earlier> earlier;
    };

    DiskReader();
    ~DiskReader();
    // The reader of the disk the system calls `path`: one for every opening
    // of it while any lives or one of its reads is still in the system (a
    // disk opened again while it holds a read gets no second thread, nor a
    // second read beside the held one). An empty path: a reader of its own.
    static std::shared_ptr<DiskReader> ForDisk(const std::string& path);
    DiskReader(const DiskReader&) = delete;
    DiskReader& operator=(const DiskReader&) = delete;

    // Reads `bytes` at byte `offset` of `device` into `target`, request by
    // request, each waited for until it comes back or `wait.stop` answers
    // true. A request answered short is not asked on from where it ended
    // (its sector failed: read on from there, it would fail as slowly
    // again). What the system holds in memory is copied without the thread.
    // One caller at a time: another waits for its turn (a stop ends that
    // wait too, as a stopped read).
    Result Read(const std::shared_ptr<platform::IBlockDevice>& device, std::uint64_t offset, void* target,
                std::size_t bytes, const Wait& wait);
    // Whether a read a stop left has not been handed over yet.
    bool Left() const;
    // Waits for the read a stop left until it comes back or `wait.stop`
    // answers true: its answer when it was `wait.owner`'s (nothing when none
    // was left, on a stop, or when it was another's: kept for that one).
    // `givenUp`, when given, says whether Wait::waitOn gave it up.
    std::optional<Earlier> TakeLeft(const Wait& wait, bool* givenUp = nullptr);
    // The answers of `owner`'s reads that a stop left and another opening
    // of the disk waited for, oldest first; each is handed over once.
    std::vector<Earlier> TakeKept(std::uint64_t owner);
    // `owner` is gone: its kept answers go with it, and so does the answer
    // of its read a stop left, whoever waits for it.
    void Forget(std::uint64_t owner);
    // Whether a read a stop left is still in the system.
    bool Holding() const;
    // When the read in the system now was handed to it; nothing when none is.
    std::optional<std::chrono::steady_clock::time_point> InKernelSince() const;
    // Waits at most `limit` for such a read to come back: whether none is held.
    bool WaitWhileHolding(std::chrono::milliseconds limit) const;
    // Whether any reader of the process has a read in the system now (one
    // held there may never come back: a process that ends then ends without
    // waiting on it).
    static bool AnyReadInKernel();
    // A disk whose reader has a read in the system now, and since when
    // (the one posted first, when several are).
    struct HeldDisk {
        std::string path;
        std::chrono::steady_clock::time_point since;
    };
    // Of the readers of disks known by their paths (ForDisk), in path order.
    static std::vector<HeldDisk> DisksHoldingReads();

private:
    struct Shared;
    class Slot;
    class Turn;
    std::unique_ptr<Slot> m_slot;
    std::mutex m_turnLock;
    std::condition_variable m_turnFreed;
    bool m_busy = false;  // guarded by m_turnLock: a caller has its turn
};
