// Watches a device-change source on a thread of its own and posts each change
// to a window as WM_DEVICECHANGE (wParam the event, lParam the device type),
// so the window reacts on its own thread after the current message.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "platform/ui/DeviceChangeSource.h"

class QWidget;

namespace platform::ui {

class DeviceChangeMonitor {
public:
    // Starts watching at once; a null source watches nothing.
    DeviceChangeMonitor(std::unique_ptr<IDeviceChangeSource> source, QWidget* target, int pollMs = 250);
    // Stops the thread within one poll period and joins it.
    ~DeviceChangeMonitor();
    DeviceChangeMonitor(const DeviceChangeMonitor&) = delete;
    DeviceChangeMonitor& operator=(const DeviceChangeMonitor&) = delete;

    bool IsWatching() const { return thread_.joinable(); }

private:
    void Run();

    std::unique_ptr<IDeviceChangeSource> source_;
    QWidget* target_;
    int pollMs_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace platform::ui
