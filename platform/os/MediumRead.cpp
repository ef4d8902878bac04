#include "platform/os/MediumRead.h"

#include "platform/os/OwnedFd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace platform {
namespace {

// The alignment direct reads want of the buffer (a page serves every
// logical block size).
constexpr std::size_t kDirectAlignment = 4096;

// The direct read; nothing when the system takes none of this file, range
// or descriptor (then the caller reads another way).
bool ReadDirect(int fd, std::uint64_t offset, void* buffer, std::size_t bytes, BlockReadResult& r) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    int opened;
    do {
        opened = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_DIRECT);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) return false;
    const OwnedFd direct(opened);
    const int flags = ::fcntl(opened, F_GETFL);
    if (flags < 0 || ::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
    const std::size_t rounded = (bytes + kDirectAlignment - 1) / kDirectAlignment * kDirectAlignment;
    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    const std::unique_ptr<std::uint8_t, Free> aligned(
        static_cast<std::uint8_t*>(std::aligned_alloc(kDirectAlignment, rounded)));
    if (!aligned) return false;
    r = ReadRange(opened, offset, aligned.get(), bytes);
    // Not aligned as the device wants it: not taken.
    if (r.error == EINVAL && r.bytes == 0) return false;
    if (r.bytes > 0) std::memcpy(buffer, aligned.get(), r.bytes);
    return true;
}

}  // namespace

BlockReadResult ReadFromMedium(int fd, std::uint64_t offset, void* buffer, std::size_t bytes) {
    BlockReadResult r;
    if (bytes == 0) return r;
    if (ReadDirect(fd, offset, buffer, bytes, r)) return r;
    // What the system holds of the range is let go (it is clean: nothing is
    // ever written here), so the read below asks the medium.
    ::posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(bytes), POSIX_FADV_DONTNEED);
    return ReadRange(fd, offset, buffer, bytes);
}

BlockReadResult ReadRange(int fd, std::uint64_t offset, void* buffer, std::size_t bytes) {
    BlockReadResult r;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (r.bytes < bytes) {
        const ssize_t n = ::pread(fd, out + r.bytes, bytes - r.bytes, static_cast<off_t>(offset + r.bytes));
        if (n < 0) {
            if (errno == EINTR) continue;
            r.error = errno;
            break;
        }
        if (n == 0) break;  // end of the medium
        r.bytes += static_cast<std::size_t>(n);
    }
    return r;
}

}  // namespace platform
