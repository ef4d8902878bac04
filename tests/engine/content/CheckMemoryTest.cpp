// The checks' one memory budget: shares taken and given back, a check that
// finds it spent waiting for a share to come back (or for its stop), never
// more than the whole given, and a thread that holds a share never waiting
// for itself. Shares are granted in order: one asked for later waits behind
// a waiting one however small it is, and a stop of the one in front lets
// the next in. Checks that hold memory and need more never wait for one
// another.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/content/CheckMemory.h"

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Waits until the budget has a check waiting or `taken` is answered: the
// event that comes first decides.
bool WaitsBeforeAnswering(const CheckMemory& memory, std::future<bool>& taken, std::size_t waiters = 1) {
    while (memory.Waiting() < waiters) {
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

// Two shares asked for one after the other while a first holder keeps the
// budget short: the second waits behind the first even where it would fit
// now, and is granted after it; a stop of the first ends its wait and lets
// the second in at once. Where both are granted, the two together are more
// than the budget, so the second's grant can only follow the first's end:
// the order they are noted in is the order they were granted.
struct OrderCase {
    std::string name;
    std::uint64_t total;
    std::uint64_t held;    // by a check before the two ask
    std::uint64_t first;   // asked for first: more than is left
    std::uint64_t second;  // asked for next: fits in what is left
    bool stopFirst;        // the first's stop comes while it waits
};

TEST(CheckMemory, SharesAreGrantedInTheOrderAskedAndAStopLetsTheNextIn) {
    const std::vector<OrderCase> cases = {
        {"a small share waits behind a larger one", 100 * kMiB, 80 * kMiB, 90 * kMiB, 15 * kMiB, false},
        {"a 256 MiB share beside a 96 MiB one", 320 * kMiB, 100 * kMiB, 256 * kMiB, 96 * kMiB, false},
        {"the stop of the first in line serves the next", 100 * kMiB, 80 * kMiB, 50 * kMiB, 10 * kMiB, true},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        CheckMemory memory(c.total);
        auto holder = std::make_unique<CheckMemory::Share>(memory.Take(c.held, nullptr));
        ASSERT_TRUE(*holder);
        std::mutex lock;
        std::vector<int> granted;
        std::atomic<bool> stopFirst{false};
        auto ask = [&](int who, std::uint64_t bytes, std::function<bool()> stopped) {
            return std::async(std::launch::async, [&, who, bytes, stopped] {
                const CheckMemory::Share share = memory.Take(bytes, stopped);
                if (share) {
                    const std::lock_guard hold(lock);
                    granted.push_back(who);
                }
                return static_cast<bool>(share);
            });
        };
        std::future<bool> first = ask(1, c.first, [&stopFirst] { return stopFirst.load(); });
        ASSERT_TRUE(WaitsBeforeAnswering(memory, first));
        std::future<bool> second = ask(2, c.second, nullptr);
        // It would fit beside the holder, yet it waits: the first asked before it.
        ASSERT_TRUE(WaitsBeforeAnswering(memory, second, 2));
        if (c.stopFirst) {
            stopFirst = true;
            EXPECT_FALSE(first.get());
            // The holder still holds: the second is let in beside it.
            EXPECT_TRUE(second.get());
            EXPECT_EQ(granted, std::vector<int>{2});
        } else {
            holder.reset();
            EXPECT_TRUE(first.get());
            EXPECT_TRUE(second.get());
            EXPECT_EQ(granted, (std::vector<int>{1, 2}));
        }
        holder.reset();
        EXPECT_EQ(memory.Held(), 0u);
        EXPECT_EQ(memory.Waiting(), 0u);
    }
}

// Two checks that hold memory and grow, each to more than half the budget:
// the one that could not be seen to its end waits before it holds any, and
// the other grows to its most without waiting for it.
TEST(CheckMemory, ChecksThatGrowNeverWaitForOneAnother) {
    CheckMemory memory(100 * kMiB);
    CheckMemory::Account first(memory, nullptr, 80 * kMiB);
    ASSERT_TRUE(first.Use(30 * kMiB));
    std::future<bool> second = std::async(std::launch::async, [&memory] {
        CheckMemory::Account account(memory, nullptr, 80 * kMiB);
        return account.Use(30 * kMiB) && account.Use(50 * kMiB);
    });
    ASSERT_TRUE(WaitsBeforeAnswering(memory, second));
    // Granted at once: the second holds nothing that the first would wait for.
    EXPECT_TRUE(first.Use(50 * kMiB));
    EXPECT_EQ(first.InUse(), 80 * kMiB);
    first.Free(80 * kMiB);
    EXPECT_TRUE(second.get());
}

// An account counts what its check holds, in shares of the budget; an
// account made on the same thread while it lives counts into it; more than
// its most is refused at once, with nothing counted and no wait.
TEST(CheckMemory, AnAccountCountsItsCheckAndRefusesMoreThanItsMost) {
    CheckMemory memory(100 * kMiB);
    {
        CheckMemory::Account account(memory, nullptr, 10 * kMiB);
        CheckMemory::Counted list(account);
        ASSERT_TRUE(list.Set(kMiB / 2));
        EXPECT_GE(memory.Held(), kMiB / 2);
        {
            CheckMemory::Account part(memory, nullptr);
            CheckMemory::Counted table(part);
            ASSERT_TRUE(table.Set(2 * kMiB));
            EXPECT_EQ(account.InUse(), kMiB / 2 + 2 * kMiB);
            EXPECT_FALSE(table.Set(20 * kMiB));
            EXPECT_EQ(part.Refused(), CheckMemory::Refusal::kTooMuch);
            EXPECT_EQ(table.Bytes(), 2 * kMiB);
        }
        EXPECT_EQ(account.InUse(), kMiB / 2);
        EXPECT_FALSE(list.Set(11 * kMiB));
        EXPECT_EQ(memory.Waiting(), 0u);
    }
    EXPECT_EQ(memory.Held(), 0u);
    // An account whose most is more than the whole budget gets no more than the whole.
    CheckMemory::Account large(memory, nullptr, 1000 * kMiB);
    EXPECT_FALSE(large.Use(101 * kMiB));
    EXPECT_EQ(memory.Waiting(), 0u);
}

}  // namespace
