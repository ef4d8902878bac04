#include "platform/os/KeyedLocks.h"

#include "platform/os/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using platform::KeyedLock;

TEST(KeyedLock, SameKeySerialisesDifferentKeysDoNot) {
    // Threads share a key in pairs; inside the lock each checks that nobody
    // else holding its key is inside at the same time.
    constexpr int kThreads = 8, kRounds = 200;
    std::atomic<int> inside[kThreads / 2] = {};
    std::atomic<int> overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string key = "File" + std::to_string(t / 2);
            for (int r = 0; r < kRounds; ++r) {
                KeyedLock guard(key);
                if (inside[t / 2].fetch_add(1) != 0) ++overlaps;
                std::this_thread::yield();
                inside[t / 2].fetch_sub(1);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(platform::KeyedLockCountForTests(), 0u) << "entries outlive their users";

    // A different key is free while one is held; the same key is re-entrant on one thread.
    KeyedLock held(std::uint64_t{0x1234});
    KeyedLock again(std::uint64_t{0x1234});
    platform::Event otherKeyTaken(true, false);
    std::thread other([&] {
        KeyedLock g(std::uint64_t{0x1235});
        otherKeyTaken.Set();
    });
    EXPECT_TRUE(otherKeyTaken.Wait(5000));
    other.join();
}

TEST(KeyedLock, WaiterGetsTheKeyWhenTheHolderLetsGo) {
    platform::Event holderIn(true, false), release(true, false);
    std::atomic<bool> waiterIn{false};
    std::thread holder([&] {
        KeyedLock g("node");
        holderIn.Set();
        release.Wait();
    });
    holderIn.Wait();
    std::thread waiter([&] {
        KeyedLock g("node");
        waiterIn = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(waiterIn.load());
    release.Set();
    holder.join();
    waiter.join();
    EXPECT_TRUE(waiterIn.load());
}
