/*
 * Turns udev events for block devices and changes of the mount table into DeviceChange records.
 * The system source opens up to two descriptors when it is built, and each Wait polls whichever of
 * them opened, then collects what is ready into one batch. Either half can be absent and the other
 * still works; the factory hands out a source only when at least one opened.
 */
#include "platform/ui/DeviceChangeSource.h"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

namespace platform::ui {

// For example "add", "partition", "/dev/sdb1" gives event 0x8000 with type 2, while "change" on a
// "disk" gives 0x0007 with type 0.
DeviceChange DeviceChangeFromUdev(const std::string& action, const std::string& devType,
                                  const std::string& devicePath) {
    DeviceChange change;
    change.devicePath = devicePath;
    change.deviceType = devType == "partition" ? kDevTypeVolume : 0;
    if (action == "add")
        change.event = kDeviceArrival;
    else if (action == "remove")
        change.event = kDeviceRemoveComplete;
    else
        change.event = kDevNodesChanged;
    return change;
}

namespace {

class SystemSource final : public IDeviceChangeSource {
public:
    explicit SystemSource(const std::string& mountInfoPath) {
        udev_ = udev_new();
        if (udev_ != nullptr) {
            monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
            // A monitor that cannot be filtered or enabled is dropped here, so a non-null monitor_
            // is always one that is receiving.
            if (monitor_ != nullptr &&
                (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "block", nullptr) < 0 ||
                 udev_monitor_enable_receiving(monitor_) < 0)) {
                udev_monitor_unref(monitor_);
                monitor_ = nullptr;
            }
        }
        // The kernel flags a changed mount table as an exceptional condition
        // (POLLPRI) on an open mountinfo file.
        mountInfo_ = ::open(mountInfoPath.c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~SystemSource() override {
        if (monitor_ != nullptr) udev_monitor_unref(monitor_);
        if (udev_ != nullptr) udev_unref(udev_);
        // Descriptor 0 is valid, so -1 is what marks a mount table that did not open.
        if (mountInfo_ >= 0) ::close(mountInfo_);
    }
    SystemSource(const SystemSource&) = delete;
    SystemSource& operator=(const SystemSource&) = delete;

    bool Usable() const { return monitor_ != nullptr || mountInfo_ >= 0; }

    std::vector<DeviceChange> Wait(int timeoutMs) override {
        std::vector<DeviceChange> changes;
        pollfd fds[2];
        nfds_t n = 0;
        // A slot stays -1 when its descriptor is not polled; without a udev monitor the mount
        // table takes slot 0.
        int udevSlot = -1, mountSlot = -1;
        if (monitor_ != nullptr) {
            udevSlot = static_cast<int>(n);
            fds[n++] = pollfd{udev_monitor_get_fd(monitor_), POLLIN, 0};
        }
        if (mountInfo_ >= 0) {
            mountSlot = static_cast<int>(n);
            fds[n++] = pollfd{mountInfo_, POLLPRI, 0};
        }
        if (n == 0) {
            ::usleep(static_cast<useconds_t>(timeoutMs) * 1000);
            return changes;
        }
        // A time-out (0) and a failed or interrupted poll (-1) both come back as an empty batch.
        if (::poll(fds, n, timeoutMs) <= 0) return changes;
        if (udevSlot >= 0 && (fds[udevSlot].revents & POLLIN) != 0) {
            // One wake-up may stand for several queued events, so the loop receives until udev has
            // no more to give.
            while (udev_device* device = udev_monitor_receive_device(monitor_)) {
                const char* action = udev_device_get_action(device);
                const char* devType = udev_device_get_devtype(device);
                const char* node = udev_device_get_devnode(device);
                // The strings belong to the device, so they are copied before the unref; a null
                // one becomes empty, since std::string cannot be built from null.
                changes.push_back(DeviceChangeFromUdev(action ? action : "", devType ? devType : "", node ? node : ""));
                udev_device_unref(device);
            }
        }
        // poll reports POLLERR even though only POLLPRI was asked for.
        if (mountSlot >= 0 && (fds[mountSlot].revents & (POLLPRI | POLLERR)) != 0) {
            // Reading to the end re-arms the notice.
            char buffer[4096];
            ::lseek(mountInfo_, 0, SEEK_SET);
            while (::read(mountInfo_, buffer, sizeof buffer) > 0) {
            }
            // However many mounts changed since the last look, they yield one notice, without a
            // path.
            changes.push_back(DeviceChange{kDevNodesChanged, 0, {}});
        }
        return changes;
    }

private:
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int mountInfo_ = -1;
};

}  // namespace

std::unique_ptr<IDeviceChangeSource> CreateSystemDeviceChangeSource(const std::string& mountInfoPath) {
    auto source = std::make_unique<SystemSource>(mountInfoPath);
    if (!source->Usable()) return nullptr;
    return source;
}

}  // namespace platform::ui
