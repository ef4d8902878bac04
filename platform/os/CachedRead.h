// Reads of what the system already holds in memory of an open file or
// device: answered without waiting on a request to the medium, so a drive
// that holds every request cannot hold these. They do not keep the drive
// from being read, though: a page the system's read-ahead marked starts the
// next read-ahead when it is read (a request to the drive that the read does
// not wait for), so a question whether the drive answers is never asked so
// (see MediumRead.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

// Copies the `bytes` at byte `offset` of `fd` into `buffer` when every page
// of them is in the system's cache, without waiting on a read of the medium
// (though the system's read-ahead may start one, see above): `bytes` then, else 0 (nothing is to be taken from the
// buffer; the medium is to be read as usual). `unsupported` is set once the
// system says it cannot tell or cannot read so for `fd`; then always 0.
std::size_t ReadCached(int fd, std::uint64_t offset, void* buffer, std::size_t bytes,
                       std::atomic<bool>& unsupported);

}  // namespace platform
