// The few operating-system failures callers branch on, mapped from errno.
// Everything the callers do not tell apart is `Failure`.
#pragma once

namespace platform {

enum class SysError { None, NotReady, AlreadyExists, NotFound, NameTooLong, Failure };

// 0 -> None; ENOMEDIUM/ENODEV/ENXIO -> NotReady; EEXIST -> AlreadyExists;
// ENOENT/ENOTDIR -> NotFound; ENAMETOOLONG -> NameTooLong; anything else -> Failure.
SysError FromErrno(int err);

}  // namespace platform
