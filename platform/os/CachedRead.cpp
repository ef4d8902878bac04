#include "platform/os/CachedRead.h"

#include <cerrno>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace platform {
namespace {

// The page-cache query of Linux 6.5 (the same number on every architecture);
// the C library may not know it yet.
constexpr long kCachestat = 451;

struct CacheRange {
    std::uint64_t offset;
    std::uint64_t length;
};
struct CacheCounts {
    std::uint64_t cached;
    std::uint64_t dirty;
    std::uint64_t writeback;
    std::uint64_t evicted;
    std::uint64_t recentlyEvicted;
};

bool Unsupported(int error) { return error == ENOSYS || error == EOPNOTSUPP; }

// Whether every page of the range is in the cache (a page being read in
// counts; the read below then declines it).
bool AllCached(int fd, std::uint64_t offset, std::size_t bytes, std::atomic<bool>& unsupported) {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return false;
    const auto pageSize = static_cast<std::uint64_t>(page);
    const std::uint64_t first = offset / pageSize;
    const std::uint64_t end = (offset + bytes + pageSize - 1) / pageSize;
    CacheRange range{first * pageSize, (end - first) * pageSize};
    CacheCounts counts{};
    if (::syscall(kCachestat, fd, &range, &counts, 0) != 0) {
        if (Unsupported(errno)) unsupported.store(true, std::memory_order_relaxed);
        return false;
    }
    return counts.cached >= end - first;
}

}  // namespace

std::size_t ReadCached(int fd, std::uint64_t offset, void* buffer, std::size_t bytes, std::atomic<bool>& unsupported) {
    if (bytes == 0 || fd < 0 || unsupported.load(std::memory_order_relaxed)) return 0;
    if (offset > UINT64_MAX - bytes || offset + bytes > static_cast<std::uint64_t>(INT64_MAX)) return 0;
    // Only a range held whole: a read that would go to the medium is the
    // caller's to make, where a drive that holds it can be given up on.
    if (!AllCached(fd, offset, bytes, unsupported)) return 0;
    // A page let go since the query is declined, not read from the medium.
    iovec into{buffer, bytes};
    const ssize_t n = ::preadv2(fd, &into, 1, static_cast<off_t>(offset), RWF_NOWAIT);
    if (n < 0) {
        if (Unsupported(errno)) unsupported.store(true, std::memory_order_relaxed);
        return 0;
    }
    return static_cast<std::size_t>(n) == bytes ? bytes : 0;
}

}  // namespace platform
