/*
 * Holds a written file's bytes in memory under a shared budget and serves them to a reader, or
 * reads them back through a descriptor. HeldBytes::Take reserves its capacity before allocating,
 * and the destructor returns it. WrittenBytes picks its source by whether held bytes were given,
 * and one failed read marks it failed for good.
 */
#include "engine/writer/WrittenBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace writer {

bool HeldBudget::Take(std::int64_t bytes) {
    if (bytes < 0) return false;
    std::int64_t free = free_.load();
    // A failed exchange reloads free, so the test runs again on the current value: with 100 free
    // and two takers of 60, the loser sees 40 and gets false.
    while (free >= bytes)
        if (free_.compare_exchange_weak(free, free - bytes)) return true;
    return false;
}

std::shared_ptr<HeldBytes> HeldBytes::Take(const std::shared_ptr<HeldBudget>& budget, std::int64_t capacity) {
    if (!budget || capacity <= 0 || !budget->Take(capacity)) return nullptr;
    // Left uninitialised: the writer fills every byte it hands on.
    std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(capacity)]);
    if (!data) {
        budget->Give(capacity);
        return nullptr;
    }
    return std::shared_ptr<HeldBytes>(new HeldBytes(budget, std::move(data), capacity));
}

HeldBytes::HeldBytes(std::shared_ptr<HeldBudget> budget, std::unique_ptr<std::uint8_t[]> data, std::int64_t capacity)
    : budget_(std::move(budget)), data_(std::move(data)), capacity_(capacity) {}

HeldBytes::~HeldBytes() {
    // The memory goes before its budget share, or another thread could allocate against bytes
    // still in use.
    data_.reset();
    budget_->Give(capacity_);
}

WrittenBytes::WrittenBytes(std::shared_ptr<const HeldBytes> held, std::int64_t size, std::int64_t written,
                           std::function<bool()> stopped)
    : held_(std::move(held)), size_(size), written_(std::min(written, held_ ? held_->Capacity() : 0)),
      stopped_(std::move(stopped)) {}

WrittenBytes::WrittenBytes(int fd, std::int64_t size, std::function<bool()> stopped)
    : fd_(fd), size_(size), written_(size), stopped_(std::move(stopped)) {}

WrittenBytes::~WrittenBytes() {
    if (fd_ >= 0) ::close(fd_);
}

bool WrittenBytes::Read(std::int64_t offset, std::span<std::uint8_t> out) {
    // Subtracting from size_ once offset is known to lie within it cannot overflow, as offset plus
    // length could.
    if (offset < 0 || offset > size_ || static_cast<std::int64_t>(out.size()) > size_ - offset ||
        (stopped_ && stopped_())) {
        failed_ = true;
        return false;
    }
    if (!held_) return ReadFile(offset, out);
    // Past the bytes in the file a read of the file would find its end.
    if (static_cast<std::int64_t>(out.size()) > written_ - offset) {
        failed_ = true;
        return false;
    }
    if (!out.empty()) std::memcpy(out.data(), held_->Data() + offset, out.size());
    return true;
}

bool WrittenBytes::ReadFile(std::int64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the end of the file, and retrying it would loop forever.
        if (n <= 0) {
            failed_ = true;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int OpenWritten(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOATIME);
    // Linux refuses O_NOATIME to a caller that neither owns the file nor has the privilege, so a
    // plain open follows.
    return fd >= 0 ? fd : ::open(path, O_RDONLY | O_CLOEXEC);
}

}  // namespace writer
