// Reads that must reach the drive: the questions whether a disk still
// answers, and whether the disk at a path is the one read before. What the
// system holds in memory of a disk that died still reads, so a read answered
// from there would say that it answers.
#pragma once

#include "platform/os/BlockDevice.h"

#include <cstddef>
#include <cstdint>

namespace platform {

// Reads `bytes` at byte `offset` of `fd` from the medium: through a second
// descriptor of the same file opened for direct reads, or, where the system
// takes no direct read of it, after letting go of what it holds of the range
// (then a plain read must ask the medium). As long as the medium takes.
BlockReadResult ReadFromMedium(int fd, std::uint64_t offset, void* buffer, std::size_t bytes);

// Reads `bytes` at byte `offset` of `fd` as far as the medium allows (what
// the system holds in memory answers too), a call interrupted going on.
BlockReadResult ReadRange(int fd, std::uint64_t offset, void* buffer, std::size_t bytes);

}  // namespace platform
