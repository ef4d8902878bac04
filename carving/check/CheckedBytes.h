// The bytes of a file under a content check: bounded reads through one
// loaded window, a stop looked at on every load, the work the check may do,
// the memory it holds (counted against the checks' one budget), and the
// fault of the last read kept (a length past the file's end; a read that
// failed, a stop, the work bound passed and memory refused hold for good), so each
// format's check says only where its structure fails and the fault decides
// the verdict.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "engine/content/CheckMemory.h"
#include "engine/content/ContentCheck.h"
#include "platform/os/ByteReader.h"

class StopToken;

class CheckedBytes {
public:
    enum class Fault : std::uint8_t { kNone, kPastEnd, kUnreadable, kStopped, kOverBound, kOverMemory };

    // Bytes loaded at once; a read of more loads that many.
    static constexpr std::size_t kWindow = 64 * 1024;
    // The work one check may do, in units of about a byte handled (a byte
    // inflated, a value read; a decoded JPEG block counts more): a base and a
    // share per byte of the file, so a check's time is linear in the file's
    // size whatever its bytes say. Past it the check says "not checked".
    static constexpr std::uint64_t kBaseWork = std::uint64_t{256} << 20;
    static constexpr std::uint64_t kWorkPerByte = 64;
    // The memory a check may hold; a check that needs more is not checked.
    static constexpr std::uint64_t kMostMemory = CheckMemory::kMostPerCheck;

    CheckedBytes(IContentSource& source, const StopToken* stop);
    // With the work it may do given: what is left of the bound of a file
    // whose several parts are checked one after another.
    CheckedBytes(IContentSource& source, const StopToken* stop, std::uint64_t workBound);
    CheckedBytes(const CheckedBytes&) = delete;
    CheckedBytes& operator=(const CheckedBytes&) = delete;
    // The work a check of `size` bytes may do.
    static std::uint64_t WorkBoundOf(std::int64_t size);

    std::int64_t Size() const { return size_; }
    // The `count` bytes at `offset`, all of them inside the file and read;
    // nothing otherwise (the fault is kept). The view lasts to the next read.
    std::optional<platform::ByteReader> At(std::int64_t offset, std::size_t count);
    // Up to `most` bytes from `offset` on, fewer only at the file's end;
    // empty when `offset` is at or past the end or the read failed.
    std::span<const std::uint8_t> Chunk(std::int64_t offset, std::size_t most);
    // Whether the stop was asked for (looked at now).
    bool Stopped();
    const StopToken* StopOf() const { return stop_; }
    Fault GetFault() const { return fault_; }
    // Counts `units` of work done; false once the bound is passed (then kept
    // as kOverBound, and every later read answers nothing).
    bool Spend(std::uint64_t units);
    std::uint64_t Spent() const { return spent_; }
    std::uint64_t WorkBound() const { return workBound_; }

    // The check's memory: the account of the check running on this thread
    // (a part's bytes count into the whole's).
    CheckMemory::Account& Memory() { return memory_; }
    // Sets what `held` counts to `bytes`, before the check allocates them;
    // false when the check may not have them: kOverMemory is kept (or
    // kStopped, for a stop while it waited), and every later read answers
    // nothing.
    bool Hold(CheckMemory::Counted& held, std::uint64_t bytes);
    // The memory refused to a part of these bytes, kept here too.
    void OverMemory() { fault_ = Fault::kOverMemory; }

private:
    bool Load(std::int64_t offset, std::size_t count);

    IContentSource& source_;
    const StopToken* stop_;
    // Made before the window, so the window's count ends before its account.
    CheckMemory::Account memory_;
    CheckMemory::Counted windowHeld_{memory_};
    std::int64_t size_;
    std::vector<std::uint8_t> window_;
    std::int64_t windowAt_ = 0;
    std::size_t windowLength_ = 0;
    std::uint64_t spent_ = 0;
    std::uint64_t workBound_;
    Fault fault_ = Fault::kNone;
};

// A part of checked bytes as a file of its own (a block a format embeds,
// checked by its own rules): reads through the whole's window, so its
// faults and stop are the whole's.
class CheckedPart final : public IContentSource {
public:
    CheckedPart(CheckedBytes& whole, std::int64_t start, std::int64_t size)
        : whole_(whole), start_(start), size_(size) {}
    std::int64_t Size() const override { return size_; }
    bool Read(std::int64_t offset, std::span<std::uint8_t> out) override;

private:
    CheckedBytes& whole_;
    std::int64_t start_;
    std::int64_t size_;
};

// `check` run over the part of `whole` from `start` on of `size` bytes,
// with what is left of the whole's work, which its work is counted on.
// Offsets in the result are the part's.
ContentCheckResult CheckPart(CheckedBytes& whole, std::int64_t start, std::int64_t size,
                             const std::function<ContentCheckResult(CheckedBytes&)>& check);
// The same with at most `mostWork` of what is left: parts that may cost more
// than their bytes (images inside a file) leave the rest of the file work
// of its one bound, however many of them there are.
ContentCheckResult CheckPartWithin(CheckedBytes& whole, std::int64_t start, std::int64_t size,
                                   std::uint64_t mostWork,
                                   const std::function<ContentCheckResult(CheckedBytes&)>& check);

// The verdicts a format's check gives. Whole: every byte up to `end` (where
// the format ends) verified; structure only: the blocks up to `end` walk but
// their data is not verified.
ContentCheckResult CheckedWhole(const char* format, std::int64_t end);
ContentCheckResult CheckedStructure(const char* format, std::int64_t end);
ContentCheckResult CheckedBroken(const char* format, std::int64_t at);
ContentCheckResult NotChecked(const char* format);
// Not checked because deciding would take more memory than a check may hold
// (kNeedsMoreMemoryWhy).
ContentCheckResult NotCheckedForMemory(const char* format);
// The most zeros a file may hold after its format's end (or before a
// trailer) as padding: what a writer pads to a sector or block with. More
// zeros than that where the format's data should go are data that is lost.
constexpr std::int64_t kMostZeroPadding = 4096;

// Whether the bytes from `from` to `to` are zero padding: all zeros, and
// no more of them than kMostZeroPadding. False when a read fails (the fault
// is kept).
bool IsZeroPadding(CheckedBytes& bytes, std::int64_t from, std::int64_t to);

// The verdict of a check that could not read what it needed at `at`: cut
// short (broken where the file ends), or not checked when a read failed, the
// check was stopped, passed its work bound or was refused memory; a
// structure fault when no read fault was kept.
ContentCheckResult ReadFailed(const CheckedBytes& bytes, const char* format, std::int64_t at);
