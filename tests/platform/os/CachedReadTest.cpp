// Reads of what the system holds in memory of a file: the bytes are the
// file's, a range not held whole (past the end, or let go) gives nothing.
#include "platform/os/CachedRead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <linux/magic.h>
#include <string>
#include <sys/vfs.h>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

class ScopedFd {
public:
    explicit ScopedFd(int fd) : fd_(fd) {}
    ~ScopedFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

TEST(CachedRead, DeliversTheFileBytesHeldInMemoryAndNothingElse) {
    // Beside the test (not a memory-backed /tmp, whose pages are never let go).
    const std::filesystem::path path =
        std::filesystem::current_path() / ("cached-read-" + std::to_string(::getpid()) + ".bin");
    constexpr std::size_t kSize = 1 << 20;
    std::vector<std::uint8_t> bytes(kSize);
    for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 4096);
    {
        const ScopedFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        ASSERT_GE(out.get(), 0);
        ASSERT_EQ(::write(out.get(), bytes.data(), kSize), static_cast<ssize_t>(kSize));
        ASSERT_EQ(::fsync(out.get()), 0);
    }
    const ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::filesystem::remove(path);  // the open file stays readable
    ASSERT_GE(fd.get(), 0);
    std::vector<std::uint8_t> got(kSize);
    ASSERT_EQ(::pread(fd.get(), got.data(), kSize, 0), static_cast<ssize_t>(kSize));  // now held in memory

    std::atomic<bool> unsupported{false};
    std::vector<std::uint8_t> out(kSize, 0xEE);
    if (platform::ReadCached(fd.get(), 0, out.data(), kSize, unsupported) == 0 && unsupported.load())
        GTEST_SKIP() << "this system reads no file from memory alone";

    struct Case {
        const char* name;
        std::uint64_t offset;
        std::size_t bytes;
        bool delivered;
    };
    const Case cases[] = {
        {"the whole file", 0, kSize, true},
        {"inside, not on page bounds", 4097, 70000, true},
        {"its last byte", kSize - 1, 1, true},
        {"across its end", kSize - 100, 200, false},
        {"past its end", kSize + 4096, 512, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(out.begin(), out.end(), 0xEE);
        const std::size_t n = platform::ReadCached(fd.get(), c.offset, out.data(), c.bytes, unsupported);
        if (!c.delivered) {
            EXPECT_EQ(n, 0u);
            continue;
        }
        ASSERT_EQ(n, c.bytes);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.bytes),
                               bytes.begin() + static_cast<std::ptrdiff_t>(c.offset)));
    }

    // Pages let go are not read from the medium: nothing is delivered.
    struct statfs fs {};
    ASSERT_EQ(::fstatfs(fd.get(), &fs), 0);
    if (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC) return;  // never let go
    ASSERT_EQ(::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED), 0);
    EXPECT_EQ(platform::ReadCached(fd.get(), 0, out.data(), kSize, unsupported), 0u);
}

}  // namespace
