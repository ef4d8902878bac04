// One image file served read-only through the kernel's FUSE protocol (spoken
// on /dev/fuse directly, no library), at <folder>/<name>, so that the program
// reads a disk whose reads the test answers, holds or fails: a disk that stops
// answering as a real one does, below the kernel's file layer. Reads bypass
// the page cache (each read of the program is a request here).
//
// A drive may answer one request at a time (SetOneAtATime), as a USB stick
// over the bulk-only protocol, or a hard disk while it retries a bad sector:
// while it holds a read of a slow area, every other read waits behind it and
// is answered in order once that read has failed.
//
// An outage is planned by events, not by time: it starts at the first read
// after a number of reads, or at a byte offset, and lasts until the test says
// Answer (or Fail), or for a set time (the manual runs' real 60-s hang). A
// held read is answered when the outage ends, with the image's bytes (the disk
// came back) or with EIO (Fail: the kernel gave the command up).
//
// Linux only; needs /dev/fuse and the right to mount (root, or a user
// namespace that allows it): SkipReason says why not. The destructor answers
// every held read, unmounts lazily and aborts the connection, so a failed test
// never leaves a hung mount; a helper process aborts the connection and
// unmounts the image should the test's process die (or the thread that made
// this object end first: make it on the thread that keeps it). The server
// is a thread of the test's process: a debugger attached while a read is
// held stops it too and waits for the reader for ever (take stacks once the
// outage has ended, or from /proc/<pid>/task/*/stack).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

class FuseImage {
public:
    using Clock = std::chrono::steady_clock;

    enum class Silence {
        kHang,  // reads are held, unanswered
        kFail,  // reads fail with EIO at once
    };
    struct Outage {
        Silence silence = Silence::kHang;
        // It starts at the first read that comes once this many reads were
        // seen after Plan, and that starts at or past this byte offset.
        std::uint64_t afterReads = 0;
        std::uint64_t fromOffset = 0;
        // Zero: until Answer or Fail; else it ends (the disk answers) this
        // long after it started.
        std::chrono::milliseconds lasts{0};
    };
    // Sectors slow to fail: a read that touches bytes [from, to) is held
    // until `asksBeforeFailing` other reads were answered while it waited,
    // then fails with EIO; with 0, it fails once held (and OnSlowHeld
    // called): the reader counts it slow by its slow-read time; negative,
    // it is held until FailSlowReads.
    struct SlowArea {
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        int asksBeforeFailing = 1;
        // Its reads past this many are held until FailSlowReads.
        int failingReads = 1 << 30;
        // A failing read that starts before the area delivers the bytes
        // before it and ends there (an answer short of what it asked, as a
        // drive's failing sector ends a request of a block device); one
        // that starts inside it fails with EIO.
        bool answersShort = false;
    };
    // Called on the server's thread as a read of a slow area is held: its
    // number (from 1) and the process that reads.
    using OnSlowHeld = std::function<void(int number, std::uint32_t pid)>;
    struct Status {
        std::uint64_t reads = 0;     // read requests seen
        std::uint64_t slowReads = 0;  // of them, reads of a slow area
        std::uint64_t failed = 0;    // answered with EIO
        std::size_t held = 0;        // waiting for an answer now (queued ones too)
        std::uint64_t queued = 0;    // reads that waited behind a slow one (one at a time)
        std::uint32_t reader = 0;    // the thread that made the last read
        bool silent = false;         // an outage is under way
        std::optional<Clock::time_point> silentSince;  // when the last outage started
        std::optional<Clock::time_point> answeredAgain;  // when it ended, the disk answering
    };

    // Serves `image` as `name` in the folder `mountPoint` (made when missing).
    FuseImage(const std::filesystem::path& image, const std::filesystem::path& mountPoint, std::string name = "disk.img");
    ~FuseImage();
    FuseImage(const FuseImage&) = delete;
    FuseImage& operator=(const FuseImage&) = delete;

    // Empty when the image is served; else why not (for GTEST_SKIP).
    const std::string& SkipReason() const { return skipReason_; }
    // The served file.
    std::filesystem::path Path() const { return mountPoint_ / name_; }

    // The next outage (one planned replaces the one before).
    void Plan(const Outage& outage);
    // Now: reads are held; held and later reads fail with EIO; held and later
    // reads are answered with the image's bytes (the outage ends, and one
    // planned is dropped).
    void Hold();
    void Fail();
    void Answer();
    // The slow areas from now on (none: every read answered as the outage says).
    void SetSlowAreas(std::vector<SlowArea> areas, OnSlowHeld onHeld = {});
    // Now: the slow reads held fail with EIO.
    void FailSlowReads();
    // From now on: while a read of a slow area is held, every other read
    // waits behind it (none is answered beside it); off: they are answered
    // beside it (the default).
    void SetOneAtATime(bool one);

    Status Now() const;

private:
    struct Held {
        std::uint64_t unique;
        std::uint64_t offset;
        std::uint32_t size;
    };
    void Serve();
    void Handle(const std::vector<char>& request, std::size_t length);
    struct Request {
        std::uint64_t unique;
        std::uint64_t offset;
        std::uint32_t size;
        std::uint32_t pid;
        std::uint64_t number;  // of the reads seen, from 1
    };
    void Read(std::uint64_t unique, std::uint64_t offset, std::uint32_t size, std::uint32_t pid);
    // Answers, holds or fails a read as the outage and the slow areas say;
    // called with `guard` held, it returns with it released.
    void Dispatch(std::unique_lock<std::mutex>& guard, const Request& read);
    // Whether a planned outage starts at `read` (the lock held).
    bool OutageStartsLocked(const Request& read) const;
    // One at a time: the reads that waited behind a slow one go on, in
    // order, while none is held (from the server thread).
    void Pump();
    // A read that touched no slow area was answered: the slow reads it was
    // asked beside fail once asked about often enough (the lock held).
    void AskedBesideLocked();
    void Reply(std::uint64_t unique, int error, const void* data = nullptr, std::size_t size = 0);
    void AnswerRead(const Held& read);
    // With the lock held: starts the outage `silence` (for `lasts`), or ends it.
    void StartLocked(Silence silence, std::chrono::milliseconds lasts);
    void EndLocked(bool answered);
    // Answers what the state says should be answered (from the server thread).
    void Settle();
    void Wake();
    void Unmount();
    // The helper process that unmounts the image should this process die.
    void StartGuard();

    std::filesystem::path mountPoint_;
    std::string name_;
    std::string skipReason_;
    int imageFd_ = -1;
    std::uint64_t imageSize_ = 0;
    int fuseFd_ = -1;
    int wakeFd_ = -1;
    int guardPipe_ = -1;  // the write end; the unmounting helper waits for its end
    int guardPid_ = -1;
    bool mounted_ = false;
    std::thread server_;

    mutable std::mutex lock_;
    bool stopping_ = false;
    std::optional<Outage> planned_;
    std::uint64_t readsAtPlan_ = 0;
    std::optional<Silence> silence_;
    std::optional<Clock::time_point> endsAt_;
    std::vector<Held> held_;
    std::vector<Held> toAnswer_;  // taken out of held_, answered by the server thread
    std::vector<std::uint64_t> toFail_;
    // Of the reads to fail, those answered short instead: by their unique,
    // the bytes they deliver.
    std::map<std::uint64_t, Held> shortAnswers_;
    std::vector<SlowArea> slowAreas_;
    OnSlowHeld onSlowHeld_;
    struct SlowHeld {
        std::uint64_t unique;
        int asks;
        int asksBeforeFailing;  // negative: until FailSlowReads
    };
    std::vector<int> slowReadsOfArea_;  // by the index in slowAreas_
    std::vector<SlowHeld> slowHeld_;
    bool oneAtATime_ = false;
    std::deque<Request> queued_;  // one at a time: reads waiting behind a slow one
    Status status_;
};

}  // namespace qvtest
