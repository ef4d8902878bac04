// Where device arrivals and removals come from: the system's block devices
// (a udev monitor) and changes of the mount table. The main dialog turns
// them into its device-change messages; tests feed a source of their own.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

// Event numbers as device-change notices have always carried them.
inline constexpr unsigned kDevNodesChanged = 0x0007;
inline constexpr unsigned kDeviceArrival = 0x8000;
inline constexpr unsigned kDeviceRemoveComplete = 0x8004;
// Device type of a notice about a volume (a partition), else 0.
inline constexpr unsigned kDevTypeVolume = 2;

struct DeviceChange {
    unsigned event = kDevNodesChanged;
    unsigned deviceType = 0;
    std::string devicePath;  // "/dev/sdb1"; empty for a mount-table change
};

class IDeviceChangeSource {
public:
    virtual ~IDeviceChangeSource() = default;
    // Waits at most timeoutMs for changes and returns those seen (none on a
    // time-out). Called from the monitor's thread only.
    virtual std::vector<DeviceChange> Wait(int timeoutMs) = 0;
};

// The udev action of a block device as a notice: "add" an arrival, "remove" a
// removal, anything else a change of the device nodes. Partitions are volumes.
DeviceChange DeviceChangeFromUdev(const std::string& action, const std::string& devType,
                                  const std::string& devicePath);

// The system's source: a udev monitor of subsystem "block" plus the mount
// table at `mountInfoPath`. Null when neither can be watched.
std::unique_ptr<IDeviceChangeSource> CreateSystemDeviceChangeSource(
    const std::string& mountInfoPath = "/proc/self/mountinfo");

}  // namespace platform::ui
