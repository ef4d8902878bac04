// A reader that meets a silent disk waits (its pauses, the question to the
// one in charge) without the disk's lock: the disk's size and geometry, and
// every reader whose own stop came, are answered at once meanwhile; a reader
// without a stop waits for the request that met the silence, then reads what
// the disk holds when it answers again, and the disk is asked once.
#include "storage/CDiskDevice.h"
#include "storage/DamageMap.h"
#include "storage/DamageStopScope.h"
#include "storage/DiskSilenceQuestion.h"
#include "tests/storage/FakeDisk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using storage_test::HoldsUnits;

constexpr std::int64_t kSectors = 1 << 16;
constexpr std::int64_t kBlock = 2048;

// A stop that answers only on the thread that made it, once raised.
struct ThreadStop {
    std::atomic<bool> raised{false};
    std::function<bool()> Make() {
        return [this, self = std::this_thread::get_id()] { return std::this_thread::get_id() == self && raised.load(); };
    }
};

struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    void Open() {
        {
            std::lock_guard guard(lock);
            open = true;
        }
        changed.notify_all();
    }
    void Wait() {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return open; });
    }
};

TEST(SilentDiskLock, NoLockIsHeldWhileASilentDiskIsAskedAgain) {
    enum class Where { kPause, kQuestion };
    struct Case {
        const char* name;
        Where where;
        bool comesBack;  // the disk answers again before the wait ends
    };
    const Case cases[] = {
        {"in a pause, ended by the reader's stop", Where::kPause, false},
        {"in the question, answered stop", Where::kQuestion, false},
        {"in the question, answered again once the disk is back", Where::kQuestion, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storage_test::FakeDiskDevice disk(kSectors, {});
        CDiskDevice& device = *disk.device;
        DamageMap& map = *device.GetDamageMap();
        if (c.where == Where::kPause) device.SetAskAgainPauses({std::chrono::hours(1)});
        Gate asked, answer;
        int questions = 0;
        disk_silence::QuestionScope question([&] {
            ++questions;
            asked.Open();
            answer.Wait();
            if (c.comesBack) disk.state->deadError = 0;
            return c.comesBack;
        });
        std::vector<std::uint8_t> first(kBlock * 512);
        ASSERT_EQ(device.ReadSectors(first.data(), 0, kBlock), 1);
        disk.state->deadError = EIO;

        ThreadStop readerStop;
        int readerOk = -1;
        std::vector<std::uint8_t> readerBuf(kBlock * 512);
        std::thread reader([&] {
            const DamageStopScope stop(&device, readerStop.Make());
            readerOk = device.ReadSectors(readerBuf.data(), kBlock, kBlock);
        });
        if (c.where == Where::kQuestion) {
            asked.Wait();
        } else {
            while (!map.AskingAgain()) std::this_thread::yield();
        }
        EXPECT_TRUE(map.AskingAgain());

        // The disk's lock is free: the size and geometry answer at once.
        platform::DiskGeometry geometry{};
        EXPECT_EQ(device.GetGeometry(&geometry), 1);
        EXPECT_EQ(device.GetLengthBytes(), std::optional<std::uint64_t>(kSectors * 512));
        EXPECT_EQ(device.IsOpen(), 1);
        // A reader whose own stop came gives up at once, reading nothing.
        {
            ThreadStop stop;
            stop.raised = true;
            const DamageStopScope scope(&device, stop.Make());
            std::vector<std::uint8_t> buf(8 * 512, 0xEE);
            EXPECT_EQ(device.ReadSectors(buf.data(), 100, 8), 0);
            EXPECT_EQ(buf[0], 0) << "nothing handed out as read";
            EXPECT_TRUE(map.ConfirmAnswering()) << "a stopped caller decides nothing";
        }
        // A reader without a stop waits for the request that met the
        // silence, and reads on as the question decides.
        int waiterOk = -1;
        std::vector<std::uint8_t> waiterBuf(8 * 512);
        std::thread waiter;
        if (c.where == Where::kQuestion)
            waiter = std::thread([&] { waiterOk = device.ReadSectors(waiterBuf.data(), 3 * kBlock, 8); });

        if (c.where == Where::kPause) readerStop.raised = true;
        answer.Open();
        reader.join();
        if (waiter.joinable()) waiter.join();
        EXPECT_FALSE(map.AskingAgain());
        EXPECT_LE(questions, 1) << "the disk is asked once, whoever waits on it";
        if (c.comesBack) {
            EXPECT_EQ(readerOk, 1);
            EXPECT_TRUE(HoldsUnits(readerBuf.data(), kBlock, kBlock)) << "the request under way read whole";
            EXPECT_EQ(waiterOk, 1);
            EXPECT_TRUE(HoldsUnits(waiterBuf.data(), 3 * kBlock, 8)) << "the waiting reader read on";
            EXPECT_FALSE(map.StoppedAnswering());
        } else if (c.where == Where::kQuestion) {
            EXPECT_EQ(waiterOk, 0) << "nothing read from a disk given up";
            EXPECT_TRUE(map.StoppedAnswering());
        } else {
            // A stop decides nothing of the disk: the next reader asks again.
            EXPECT_FALSE(map.StoppedAnswering());
        }
    }
}

}  // namespace
