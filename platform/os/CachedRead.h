// Reads of what the system already holds in memory of an open file or
// device: answered without a request to the medium, so a drive that holds
// every request cannot hold these.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

// Copies the `bytes` at byte `offset` of `fd` into `buffer` when every page
// of them is in the system's cache, without starting a read of the medium or
// waiting on one: `bytes` then, else 0 (nothing is to be taken from the
// buffer; the medium is to be read as usual). `unsupported` is set once the
// system says it cannot tell or cannot read so for `fd`; then always 0.
std::size_t ReadCached(int fd, std::uint64_t offset, void* buffer, std::size_t bytes,
                       std::atomic<bool>& unsupported);

}  // namespace platform
