// A test that sets the checks' one memory budget: its whole as it was when
// the test began, again at its end.
#pragma once

#include <gtest/gtest.h>

#include "engine/content/CheckMemory.h"

class SharedCheckMemory : public ::testing::Test {
protected:
    void TearDown() override { memory_.SetTotal(total_); }

    CheckMemory& memory_ = CheckMemory::Shared();
    const std::uint64_t total_ = memory_.Total();
};
