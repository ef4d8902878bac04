// The reads of one disk, each with a deadline: made on a thread of their own
// so that a read the kernel holds (a drive that neither answers nor reports
// an error) is given up at its deadline instead of holding its reader for as
// long as the system waits. A read given up is not lost: its caller may
// still take its answer (TakeHeld) once it comes, however late, for a drive
// that is slow is not silent: it answers reads beside the one it holds
// (ReadBeside, on a second thread), or has answered late in that area
// before. While a read given up is still in the kernel no other read is
// made, but that one question beside it: a drive that holds one read holds
// the next.
#pragma once

#include "platform/os/BlockDevice.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
        // With an error: the length of the piece whose read failed without
        // delivering a byte (its failing sector lies anywhere in it); 0 when
        // the failing read delivered what came before the failure.
        std::size_t failedPieceBytes = 0;
    };
    // A piece given up at its deadline, still in the kernel or back since,
    // whose answer its caller has not taken yet.
    struct Held {
        std::uint64_t offset = 0;
        std::size_t bytes = 0;
        // A read given up there came back before: the drive answers in that
        // area, slowly (a sector it takes longer than the deadline to fail).
        bool late = false;
    };

    // Whether a stop came; a read that a stop finds waiting (one made while
    // none had come) is given up at once as at its deadline.
    using Stop = std::function<bool()>;

    DiskReader();
    ~DiskReader();
    DiskReader(const DiskReader&) = delete;
    DiskReader& operator=(const DiskReader&) = delete;

    // Reads `bytes` at byte `offset` of `device` into `target`, each piece
    // waited for at most `deadline`. Only the bytes of pieces that answered
    // in time reach `target`; after kNotAnswering, read.bytes says how many
    // did (whole pieces before the one that passed its deadline, which
    // HeldPiece then names when it was made, not refused for a read held
    // before). A piece is one request to the system: a read answered short
    // is not asked on from where it ended (its sector failed: read on from
    // there, it would fail as slowly again).
    // One caller at a time (the disk's request serialises them).
    Result Read(const std::shared_ptr<platform::IBlockDevice>& device, std::uint64_t offset, void* target,
                std::size_t bytes, std::chrono::milliseconds deadline, const Stop& stop = {});
    // The piece the last Read gave up at its deadline, while its answer
    // can still be taken.
    std::optional<Held> HeldPiece() const;
    // Waits at most `limit` for the held piece's answer: kAnswered with it
    // (its bytes copied to `target`, the piece's place), else kNotAnswering.
    Result TakeHeld(void* target, std::chrono::milliseconds limit);
    // Reads `bytes` at `offset` from the drive (never from memory), on a
    // thread of its own, while the other holds a read: whether the drive
    // answers beside it. kNotAnswering past the deadline, or at once while a
    // read beside is still held.
    Result ReadBeside(const std::shared_ptr<platform::IBlockDevice>& device, std::uint64_t offset, void* target,
                      std::size_t bytes, std::chrono::milliseconds deadline, const Stop& stop = {});
    // Whether a read given up at its deadline is still in the kernel.
    bool Holding() const;
    // Waits at most `limit` for such reads to end: whether none is held.
    bool WaitWhileHolding(std::chrono::milliseconds limit) const;
    // Whether any reader of the process has a read in the kernel now (one
    // held there may never come back: a process that ends then ends without
    // waiting on it).
    static bool AnyReadInKernel();

private:
    struct Shared;
    class Slot;
    std::unique_ptr<Slot> m_main;
    std::unique_ptr<Slot> m_beside;
};
