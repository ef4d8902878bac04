#include "platform/ui/DeviceChangeMonitor.h"

#include <QWidget>

#include "platform/ui/MessageTarget.h"

namespace platform::ui {

DeviceChangeMonitor::DeviceChangeMonitor(std::unique_ptr<IDeviceChangeSource> source, QWidget* target, int pollMs)
    : source_(std::move(source)), target_(target), pollMs_(pollMs) {
    if (source_ != nullptr && target_ != nullptr) thread_ = std::thread([this] { Run(); });
}

DeviceChangeMonitor::~DeviceChangeMonitor() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void DeviceChangeMonitor::Run() {
    while (!stop_.load()) {
        for (const DeviceChange& change : source_->Wait(pollMs_)) {
            if (stop_.load()) return;
            // The target outlives the monitor (its owner stops the monitor
            // first), and posting is safe from any thread.
            PostMessage(target_, WM_DEVICECHANGE, static_cast<WParam>(change.event),
                        static_cast<LParam>(change.deviceType));
        }
    }
}

}  // namespace platform::ui
