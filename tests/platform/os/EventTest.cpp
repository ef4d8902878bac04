/*
 * Checks both modes of Event: an auto-reset event lets one wait through for each Set, a
 * manual-reset one stays set until Reset. Waiters add to an atomic count, which is read only after
 * the threads are joined.
 */
#include "platform/os/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using platform::Event;

TEST(Event, AutoResetLetsOneWaitThroughPerSet) {
    Event e(/*manualReset=*/false, /*initiallySet=*/true);
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0));
    EXPECT_FALSE(e.IsSet());

    // Two waiters, one Set: exactly one gets through, the other times out.
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    // Set may run before either thread waits. The event then stays set until the first wait takes
    // it, and the other wait gives up after 300 ms.
    for (int i = 0; i < 2; ++i) waiters.emplace_back([&] { passed += e.Wait(300) ? 1 : 0; });
    e.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(passed.load(), 1);
    EXPECT_FALSE(e.IsSet());
}

TEST(Event, ManualResetReleasesEveryWaiterUntilReset) {
    Event e(/*manualReset=*/true, /*initiallySet=*/false);
    EXPECT_FALSE(e.Wait(10));
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) waiters.emplace_back([&] { passed += e.Wait() ? 1 : 0; });
    e.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(passed.load(), 4);
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.Wait(0));
    e.Reset();
    EXPECT_FALSE(e.Wait(0));
}
