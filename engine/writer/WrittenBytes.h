// The bytes of a recovered file as the check of what the writer wrote sees
// them. The writer keeps the bytes of a file whose place is guessed in memory
// as it reads them from the disk and writes them (HeldBytes), so its check
// reads them once, from memory, instead of reading the target back. The
// memory of the files whose checks wait or run is bounded by a budget they
// share (HeldBudget); a file that finds no room in it is read back from the
// target as it was written.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "engine/content/ContentCheck.h"

namespace writer {

// The bytes all held files may take together; taken and given back from any
// thread (a held file gives its bytes back when its check lets go of it).
class HeldBudget {
public:
    explicit HeldBudget(std::int64_t bytes) : free_(bytes) {}
    // Takes `bytes` when that much is free; false (nothing taken) otherwise.
    bool Take(std::int64_t bytes);
    void Give(std::int64_t bytes) { free_.fetch_add(bytes); }
    std::int64_t Free() const { return free_.load(); }

private:
    std::atomic<std::int64_t> free_;
};

// One file's bytes in memory, `capacity` of them, uninitialised until the
// writer fills them; their share of the budget is given back when the last
// holder lets go.
class HeldBytes {
public:
    // Null when the budget has no room for `capacity` bytes or no memory is
    // to be had.
    static std::shared_ptr<HeldBytes> Take(const std::shared_ptr<HeldBudget>& budget, std::int64_t capacity);
    ~HeldBytes();
    HeldBytes(const HeldBytes&) = delete;
    HeldBytes& operator=(const HeldBytes&) = delete;

    std::uint8_t* Data() { return data_.get(); }
    const std::uint8_t* Data() const { return data_.get(); }
    std::int64_t Capacity() const { return capacity_; }

private:
    HeldBytes(std::shared_ptr<HeldBudget> budget, std::unique_ptr<std::uint8_t[]> data, std::int64_t capacity);

    std::shared_ptr<HeldBudget> budget_;
    std::unique_ptr<std::uint8_t[]> data_;
    std::int64_t capacity_;
};

// The `size` bytes of a written file, of which those before `written` are
// in the file (a file whose last bytes were missing ends early). Read from
// the held copy when there is one, else from the file through its own
// descriptor `fd` (closed here; the access time the writer sets stays as
// set). A read past `written`, or any read once `stopped` answers true,
// fails, and a check that met a failed read said nothing.
class WrittenBytes final : public IContentSource {
public:
    WrittenBytes(std::shared_ptr<const HeldBytes> held, std::int64_t size, std::int64_t written,
                 std::function<bool()> stopped);
    WrittenBytes(int fd, std::int64_t size, std::function<bool()> stopped);
    ~WrittenBytes() override;
    WrittenBytes(const WrittenBytes&) = delete;
    WrittenBytes& operator=(const WrittenBytes&) = delete;

    std::int64_t Size() const override { return size_; }
    bool Read(std::int64_t offset, std::span<std::uint8_t> out) override;
    bool Failed() const { return failed_; }
    // Whether the reads come from memory.
    bool Held() const { return held_ != nullptr; }

private:
    bool ReadFile(std::int64_t offset, std::span<std::uint8_t> out);

    std::shared_ptr<const HeldBytes> held_;
    int fd_ = -1;
    std::int64_t size_;
    std::int64_t written_;
    std::function<bool()> stopped_;
    bool failed_ = false;
};

// A descriptor to read back the file written at `path`; -1 when none opens.
int OpenWritten(const char* path);

}  // namespace writer
