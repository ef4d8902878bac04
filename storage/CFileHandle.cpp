/*
 * Keeps one POSIX descriptor in fd_, where -1 means closed, and turns the outcome of system calls
 * into 0/1 or byte-count results. Open stores a descriptor only once its checks have passed.
 * Reads, writes and seeks then share the kernel's file position, so the order of calls decides
 * which bytes they touch, while GetSize asks fstat and leaves that position alone.
 */
#include "storage/CFileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// open(2) flags of each mode. Sharing flags have no counterpart: any process
// may open the file meanwhile.
int FlagsOfMode(int mode) {
    switch (mode) {
    case CFileHandle::kRead: return O_RDONLY;
    case CFileHandle::kWrite: return O_WRONLY;
    case CFileHandle::kReadWrite: return O_RDWR;
    case CFileHandle::kCreateAlways: return O_RDWR | O_CREAT | O_TRUNC;
    case CFileHandle::kOpenAlways: return O_RDWR | O_CREAT;
    // No valid flag set is negative, so Open can tell an unknown mode from O_RDONLY, which is 0.
    default: return -1;
    }
}

}  // namespace

CFileHandle::CFileHandle(const std::string& path, int mode) { Open(path, mode); }

CFileHandle::~CFileHandle() { Close(); }

// The source is left at -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
CFileHandle::CFileHandle(CFileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

CFileHandle& CFileHandle::operator=(CFileHandle&& other) noexcept {
    // Without this test a self-move would close the file and leave the handle at -1.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

std::int32_t CFileHandle::Open(const std::string& path, int mode) {
    // Closing comes before the checks, so a refused path or mode also leaves the handle closed.
    Close();
    int flags = FlagsOfMode(mode);
    // A path with a NUL inside would name a different, shorter path.
    if (flags < 0 || path.empty() || path.find('\0') != std::string::npos) return 0;
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return 0;
    struct stat st{};
    // Opening a folder with O_RDONLY succeeds, so only its type from fstat can reveal it.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return 0;
    }
    fd_ = fd;
    return 1;
}

void CFileHandle::Close() {
    if (fd_ != -1) ::close(fd_);
    fd_ = -1;
}

std::uint32_t CFileHandle::Read(void* buffer, std::uint32_t count) {
    if (fd_ == -1 || (!buffer && count)) return 0;
    ssize_t r;
    do {
        r = ::read(fd_, buffer, count);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? 0 : static_cast<std::uint32_t>(r);
}

std::int32_t CFileHandle::Write(const void* buffer, std::uint32_t count) {
    if (fd_ == -1 || (!buffer && count)) return 0;
    const auto* p = static_cast<const char*>(buffer);
    std::uint32_t done = 0;
    // A regular file can take a write in parts; only all of it counts.
    while (done < count) {
        // Resumes where the last part ended: with count 10 and 6 bytes taken, the next call passes
        // p + 6 and 4.
        ssize_t w = ::write(fd_, p + done, count - done);
        if (w < 0 && errno == EINTR) continue;
        // Bytes written before a failure stay in the file, and the position stays behind them.
        if (w <= 0) return 0;
        done += static_cast<std::uint32_t>(w);
    }
    return 1;
}

std::int32_t CFileHandle::Seek(std::int64_t offset) {
    if (fd_ == -1 || offset < 0) return 0;
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset) ? 1 : 0;
}

std::int32_t CFileHandle::GetPointer(std::int64_t* out) {
    if (fd_ == -1 || !out) return 0;
    off_t pos = ::lseek(fd_, 0, SEEK_CUR);
    if (pos < 0) return 0;
    *out = pos;
    return 1;
}

std::int64_t CFileHandle::GetPosition() {
    std::int64_t pos = 0;
    return GetPointer(&pos) ? pos : -1;
}

void CFileHandle::SeekToBegin() {
    if (fd_ != -1) ::lseek(fd_, 0, SEEK_SET);
}

void CFileHandle::SeekToEnd() {
    if (fd_ != -1) ::lseek(fd_, 0, SEEK_END);
}

std::int32_t CFileHandle::GetSize(std::int64_t* out) {
    if (fd_ == -1 || !out) return 0;
    struct stat st{};
    if (fstat(fd_, &st) != 0) return 0;
    *out = st.st_size;
    return 1;
}

std::uint32_t CFileHandle::ReadLine(char* buffer, std::uint32_t length) {
    if (length == 0 || !buffer || fd_ == -1) return 0;
    std::uint32_t count = 0;
    while (count < length) {
        char c;
        // Taking single bytes leaves the position just after the line feed, where the next call
        // starts. For "ab\ncd" and length 8 the calls return 3, 2 and then 0.
        if (Read(&c, 1) != 1) break;
        buffer[count++] = c;
        if (c == '\n') break;
    }
    if (count == 0) return 0;
    buffer[count] = '\0';
    return count;
}
