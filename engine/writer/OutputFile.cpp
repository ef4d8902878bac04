/*
 * Writes one file through a descriptor it owns, at a position kept in the object and not in the
 * kernel. Write and Skip move that position on, and Finish then sets the file's length to it.
 * Times belong after the last Write and Finish, because changing the content would set the
 * last-write time anew. Both removals work on the open descriptor, so they must come before Close.
 */
#include "engine/writer/OutputFile.h"

#include "platform/os/FileTime.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace writer {

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), position_(other.position_), lastError_(other.lastError_) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        // The descriptor held until now would leak if it were overwritten without a close.
        Close();
        fd_ = std::exchange(other.fd_, -1);
        position_ = other.position_;
        lastError_ = other.lastError_;
    }
    return *this;
}

OutputFile OutputFile::CreateNew(const std::string& path, int* error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (error) *error = fd < 0 ? errno : 0;
    return OutputFile(fd);
}

OutputFile OutputFile::CreateOrReplace(const std::string& path, int* error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (error) *error = fd < 0 ? errno : 0;
    return OutputFile(fd);
}

bool OutputFile::RemoveIfStillEmpty(const std::string& path) {
    if (fd_ < 0 || !IsStillEmpty()) return false;
    struct stat open {};
    // A position of 0 says just that nothing was written through this object; the size shows
    // whether the file itself is empty.
    if (::fstat(fd_, &open) != 0 || open.st_size != 0) return false;
    return RemoveCutShort(path);
}

bool OutputFile::RemoveCutShort(const std::string& path) {
    if (fd_ < 0) return false;
    struct stat open {}, named {};
    if (::fstat(fd_, &open) != 0 || !S_ISREG(open.st_mode)) return false;
    // lstat does not follow a link, so a link put at the path fails the comparison. The descriptor
    // is still open here, which keeps the inode number from being reused for another file.
    if (::lstat(path.c_str(), &named) != 0 || named.st_dev != open.st_dev || named.st_ino != open.st_ino)
        return false;
    Close();
    return ::unlink(path.c_str()) == 0;
}

bool OutputFile::Write(const void* data, std::size_t count) {
    if (fd_ < 0) return false;
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (count > 0) {
        // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::pwrite(fd_, p, count, position_);
        if (n < 0) {
            if (errno == EINTR) continue;
            lastError_ = errno;
            return false;
        }
        // No progress without an error would loop forever; it is reported as a full target.
        if (n == 0) {
            lastError_ = ENOSPC;
            return false;
        }
        p += n;
        count -= static_cast<std::size_t>(n);
        position_ += n;
    }
    return true;
}

bool OutputFile::Skip(std::int64_t count) {
    if (fd_ < 0 || count < 0 || position_ > INT64_MAX - count) return false;
    position_ += count;
    return true;
}

bool OutputFile::Finish() {
    if (fd_ < 0) return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        lastError_ = errno;
        return false;
    }
    if (st.st_size == position_) return true;
    // After a Write of 4096 and a Skip of 8192 the file is 4096 long and the position 12288; this
    // adds the hole at the end.
    if (::ftruncate(fd_, position_) != 0) {
        lastError_ = errno;
        return false;
    }
    return true;
}

bool OutputFile::ApplyAttributes(std::uint16_t attributes) {
    if (fd_ < 0) return false;
    if (!(attributes & 0x1)) return true;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return false;
    // The mask drops the three write bits and the file type: 0644 becomes 0444. The open
    // descriptor keeps its write access.
    return ::fchmod(fd_, st.st_mode & 07555) == 0;
}

bool OutputFile::ApplyTimes(bool setLastWrite, std::uint64_t lastWrite, bool setLastAccess,
                            std::uint64_t lastAccess) {
    if (fd_ < 0) return false;
    if (!setLastWrite && !setLastAccess) return true;
    timespec times[2];
    // futimens takes the access time first, and UTIME_OMIT leaves a time as it is.
    times[0] = setLastAccess ? platform::FileTimeToTimespec(lastAccess) : timespec{0, UTIME_OMIT};
    times[1] = setLastWrite ? platform::FileTimeToTimespec(lastWrite) : timespec{0, UTIME_OMIT};
    return ::futimens(fd_, times) == 0;
}

std::size_t OutputFile::ReadAt(void* out, std::size_t count, std::int64_t offset) const {
    if (fd_ < 0) return 0;
    std::size_t done = 0;
    auto* p = static_cast<std::uint8_t*>(out);
    while (done < count) {
        const ssize_t n = ::pread(fd_, p + done, count - done, offset + static_cast<std::int64_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // End of file and a read error both end the loop, so a short count does not tell which it
        // was.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool OutputFile::Close() {
    if (fd_ < 0) return true;
    // The descriptor is given up before the result is known, so a second Close does nothing, even
    // after a failure.
    const int rc = ::close(std::exchange(fd_, -1));
    if (rc != 0 && errno != EINTR) {
        lastError_ = errno;
        return false;
    }
    return true;
}

}  // namespace writer
