/*
 * Checks how FromErrno sorts errno values into the few cases of SysError: a missing medium or
 * device is NotReady, ENOTDIR counts as NotFound just like ENOENT, and errors such as EIO or
 * ENOSPC become Failure.
 */
#include "platform/os/SysError.h"

#include <gtest/gtest.h>

#include <cerrno>

using platform::SysError;

TEST(SysError, ErrnoValuesMapToTheCasesCallersTellApart) {
    struct Case {
        int err;
        SysError expected;
    };
    const Case cases[] = {
        {0, SysError::None},
        {ENOMEDIUM, SysError::NotReady},   {ENODEV, SysError::NotReady},   {ENXIO, SysError::NotReady},
        {EEXIST, SysError::AlreadyExists}, {ENOENT, SysError::NotFound},   {ENOTDIR, SysError::NotFound},
        {ENAMETOOLONG, SysError::NameTooLong},
        {EACCES, SysError::Failure},       {EIO, SysError::Failure},       {ENOSPC, SysError::Failure},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::FromErrno(c.err), c.expected) << c.err;
}
