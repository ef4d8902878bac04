// The checks' one memory budget: shares taken and given back, a check that
// finds it spent waiting for a share to come back (or for its stop), never
// more than the whole given, and a thread that holds a share never waiting
// for itself.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "engine/content/CheckMemory.h"

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Waits until the budget has a check waiting or `taken` is answered: the
// event that comes first decides.
bool WaitsBeforeAnswering(const CheckMemory& memory, std::future<bool>& taken) {
    while (memory.Waiting() == 0) {
        if (taken.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(CheckMemory, SharesAreHeldUntilGivenBackAndNeverExceedTheWhole) {
    CheckMemory memory(100 * kMiB);
    {
        CheckMemory::Share a = memory.Take(60 * kMiB, nullptr);
        ASSERT_TRUE(a);
        EXPECT_EQ(memory.Held(), 60 * kMiB);
        CheckMemory::Share moved = std::move(a);
        EXPECT_FALSE(a);
        EXPECT_EQ(memory.Held(), 60 * kMiB);
    }
    EXPECT_EQ(memory.Held(), 0u);
    // More than the whole is refused at once, not waited for.
    EXPECT_FALSE(memory.Take(101 * kMiB, nullptr));
    EXPECT_EQ(memory.Waiting(), 0u);
}

TEST(CheckMemory, ACheckWaitsForTheShareAnotherHolds) {
    CheckMemory memory(100 * kMiB);
    auto first = std::make_unique<CheckMemory::Share>(memory.Take(80 * kMiB, nullptr));
    ASSERT_TRUE(*first);
    std::future<bool> second = std::async(std::launch::async, [&memory] {
        const CheckMemory::Share share = memory.Take(50 * kMiB, nullptr);
        return static_cast<bool>(share);
    });
    ASSERT_TRUE(WaitsBeforeAnswering(memory, second));
    first.reset();
    EXPECT_TRUE(second.get());
    EXPECT_EQ(memory.Held(), 0u);
}

TEST(CheckMemory, AStopEndsTheWaitWithNoShare) {
    CheckMemory memory(100 * kMiB);
    const CheckMemory::Share first = memory.Take(80 * kMiB, nullptr);
    std::atomic<bool> stop{false};
    std::future<bool> second = std::async(std::launch::async, [&] {
        const CheckMemory::Share share = memory.Take(50 * kMiB, [&stop] { return stop.load(); });
        return static_cast<bool>(share);
    });
    ASSERT_TRUE(WaitsBeforeAnswering(memory, second));
    stop = true;
    EXPECT_FALSE(second.get());
    EXPECT_EQ(memory.Held(), 80 * kMiB);
}

TEST(CheckMemory, AThreadThatHoldsAShareDoesNotWaitForItself) {
    CheckMemory memory(100 * kMiB);
    const CheckMemory::Share first = memory.Take(80 * kMiB, nullptr);
    EXPECT_FALSE(memory.Take(50 * kMiB, nullptr));
    EXPECT_TRUE(memory.Take(20 * kMiB, nullptr));
}

}  // namespace
