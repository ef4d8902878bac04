// The reads of one disk, each with a deadline: made on a thread of their own
// so that a read the kernel holds (a drive that neither answers nor reports
// an error) is given up at its deadline instead of holding its reader for as
// long as the system waits. While a read given up is still in the kernel, no
// other read is made: a drive that holds one read holds the next. Where a
// read given up comes back later, the drive answers, slowly (a sector that
// takes it longer than the deadline to fail, or to read): reads there are
// waited for as long as they take from then on.
#pragma once

#include "platform/os/BlockDevice.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

class DiskReader {
public:
    // The longest read a disk hands over at once.
    static constexpr std::size_t kLongestPiece = std::size_t{4} << 20;
    // Reads are made in pieces of at most this many bytes, each with its
    // own deadline (the reading thread's buffer is no larger): a drive
    // that hangs in the middle of a request gives nothing of the piece it
    // hangs in (the system holds that read whole), so what read before it
    // is delivered, and a file being recovered keeps it.
    static constexpr std::size_t kDeadlinePiece = std::size_t{256} << 10;

    enum class Outcome {
        kAnswered,     // the device answered (the bytes, or its error)
        kNotAnswering  // a read passed its deadline, or one before it is still held
    };
    struct Result {
        Outcome outcome = Outcome::kAnswered;
        platform::BlockReadResult read;  // what the device answered
    };

    DiskReader();
    ~DiskReader();
    DiskReader(const DiskReader&) = delete;
    DiskReader& operator=(const DiskReader&) = delete;

    // Reads `bytes` at byte `offset` of `device` into `target`, each piece
    // waited for at most `deadline` (where a read came back late, as long
    // as it takes). Only the bytes of pieces that answered
    // in time reach `target`; after kNotAnswering, read.bytes says how many
    // did (whole pieces before the one that passed its deadline).
    // One caller at a time (the disk's read lock serialises them).
    Result Read(const std::shared_ptr<platform::IBlockDevice>& device, std::uint64_t offset, void* target,
                std::size_t bytes, std::chrono::milliseconds deadline);
    // Whether a read given up at its deadline is still in the kernel.
    bool Holding() const;
    // Waits at most `limit` for such a read to end: whether none is held.
    bool WaitWhileHolding(std::chrono::milliseconds limit) const;

private:
    struct Shared;
    Result ReadPiece(const std::shared_ptr<platform::IBlockDevice>& device, std::uint64_t offset, void* target,
                     std::size_t bytes, std::chrono::milliseconds deadline);
    static void Serve(const std::shared_ptr<Shared>& shared);
    // Starts the reading thread once (the lock of Shared held): whether it runs.
    bool StartThread();

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;  // started at the first read
};
