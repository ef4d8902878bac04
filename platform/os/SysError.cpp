/*
 * Sorts an errno value handed in by the caller; errno itself is not read, so callers must save it
 * before another call overwrites it.
 */
#include "platform/os/SysError.h"

#include <cerrno>

namespace platform {

SysError FromErrno(int err) {
    switch (err) {
    case 0: return SysError::None;
    case ENOMEDIUM:
    case ENODEV:
    case ENXIO: return SysError::NotReady;
    case EEXIST: return SysError::AlreadyExists;
    case ENOENT:
    case ENOTDIR: return SysError::NotFound;
    case ENAMETOOLONG: return SysError::NameTooLong;
    default: return SysError::Failure;
    }
}

}  // namespace platform
