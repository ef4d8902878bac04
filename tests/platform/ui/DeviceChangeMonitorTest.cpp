// The device-change monitor: udev actions become the old notice numbers, a
// fake source's changes reach the window as posted WM_DEVICECHANGE messages
// in order, and the monitor stops promptly while its source keeps waiting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <deque>
#include <mutex>

#include "platform/ui/DeviceChangeMonitor.h"
#include "platform/ui/MessageWindow.h"
#include "platform/ui/PumpingWait.h"

namespace {

using namespace platform::ui;

// Only a partition carries the volume type; a whole disk gives 0. The change and empty actions
// both become the general kDevNodesChanged notice, and the path passes through unaltered.
TEST(DeviceChangeSource, UdevActionsBecomeNotices) {
    struct Case {
        const char* action;
        const char* devType;
        unsigned event;
        unsigned type;
    } cases[] = {
        {"add", "partition", kDeviceArrival, kDevTypeVolume},
        {"add", "disk", kDeviceArrival, 0},
        {"remove", "partition", kDeviceRemoveComplete, kDevTypeVolume},
        {"remove", "disk", kDeviceRemoveComplete, 0},
        {"change", "disk", kDevNodesChanged, 0},
        {"", "", kDevNodesChanged, 0},
    };
    for (const Case& c : cases) {
        const DeviceChange change = DeviceChangeFromUdev(c.action, c.devType, "/dev/sdz1");
        EXPECT_EQ(change.event, c.event) << c.action << " " << c.devType;
        EXPECT_EQ(change.deviceType, c.type) << c.action << " " << c.devType;
        EXPECT_EQ(change.devicePath, "/dev/sdz1");
    }
}

// Hands out queued batches, one per wait; waits out the period otherwise.
class FakeSource : public IDeviceChangeSource {
public:
    explicit FakeSource(std::deque<std::vector<DeviceChange>> batches) : batches_(std::move(batches)) {}
    // Returns at once while batches are queued, even for an empty batch, and sleeps for the full
    // timeout only when the queue has run out.
    std::vector<DeviceChange> Wait(int timeoutMs) override {
        {
            // The lock covers the queue alone and is released before the sleep.
            std::lock_guard lock(mutex_);
            if (!batches_.empty()) {
                // Moved out first, because pop_front destroys the element.
                auto batch = std::move(batches_.front());
                batches_.pop_front();
                return batch;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return {};
    }

private:
    std::mutex mutex_;
    std::deque<std::vector<DeviceChange>> batches_;
};

class Recorder : public MessageWindow<QWidget> {
public:
    // Event and device type of each notice, in order of arrival; filled while the test pumps
    // messages.
    std::vector<std::pair<WParam, LParam>> notices;
    LResult OnMessage(unsigned msg, WParam wParam, LParam lParam) override {
        if (msg == WM_DEVICECHANGE) notices.emplace_back(wParam, lParam);
        return 0;
    }
};

TEST(DeviceChangeMonitor, PostsEveryChangeInOrderAndStopsPromptly) {
    Recorder window;
    // Two changes, none, then two more. The empty batch must neither add a notice nor end the
    // watching.
    std::deque<std::vector<DeviceChange>> batches = {
        {DeviceChange{kDeviceArrival, 0, "/dev/sdz"}, DeviceChange{kDeviceArrival, kDevTypeVolume, "/dev/sdz1"}},
        {},
        {DeviceChange{kDeviceRemoveComplete, kDevTypeVolume, "/dev/sdz1"}, DeviceChange{kDevNodesChanged, 0, {}}},
    };
    // The monitor takes over the source but only points to the window, which is declared first and
    // so outlives it, even when an assertion leaves the test early.
    auto monitor = std::make_unique<DeviceChangeMonitor>(std::make_unique<FakeSource>(std::move(batches)), &window, 20);
    EXPECT_TRUE(monitor->IsWatching());
    // Posted messages arrive only while the event loop runs, hence the pumping wait for 2 + 0 + 2
    // = 4 notices.
    ASSERT_TRUE(WaitWhilePumping([&] { return window.notices.size() >= 4; }, 5000));
    const std::vector<std::pair<WParam, LParam>> expected = {
        {kDeviceArrival, 0}, {kDeviceArrival, kDevTypeVolume}, {kDeviceRemoveComplete, kDevTypeVolume},
        {kDevNodesChanged, 0}};
    // The device path isn't compared, since a notice holds just the event and the type.
    EXPECT_EQ(window.notices, expected);

    const auto start = std::chrono::steady_clock::now();
    // The queue is empty by now, so the monitor is destroyed while its source does nothing but
    // wait out its periods.
    monitor.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(DeviceChangeMonitor, WithoutSourceWatchesNothing) {
    Recorder window;
    // A null source is a valid argument and leaves the monitor idle.
    DeviceChangeMonitor monitor(nullptr, &window);
    EXPECT_FALSE(monitor.IsWatching());
}

TEST(DeviceChangeSource, MountTableAloneIsWatchable) {
    // The mount table alone is enough for a source (udev may be unreachable
    // in a container), and a quiet wait returns nothing.
    auto source = CreateSystemDeviceChangeSource("/proc/self/mountinfo");
    // Stops the test here, before the next line would call through a null pointer.
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->Wait(10).empty());
}

}  // namespace
