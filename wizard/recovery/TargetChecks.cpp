#include "wizard/recovery/TargetChecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "app/ResourceManager.h"
#include "app/scan/RecoveryGraph.h"
#include "app/skin/QMTMessageBox.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/writer/CRecoverTreeTask.h"
#include "engine/writer/FileClusterLocator.h"
#include "engine/writer/TargetRoom.h"
#include "platform/os/CheckedFormat.h"
#include "storage/IStorageDevice.h"
#include "platform/ui/Messages.h"
#include "wizard/foldertree/FolderPlaces.h"
#include "wizard/recovery/CheckedTotals.h"
#include "storage/collection/TargetDevice.h"

namespace recovery {

namespace {

void Warn(const TargetCheckEnv& env, const char* key) {
    if (env.warn) {
        env.warn(key);
        return;
    }
    ShowMessageBox(nullptr, LoadLangString(key).c_str(), nullptr, platform::ui::MB_ICONWARNING);
}

// The no-room refusal: the key to a test's `warn`, else the text naming sizes.
void WarnNoRoom(const TargetCheckEnv& env, std::int64_t needed, std::int64_t free) {
    if (env.warn) {
        env.warn(kKeyNoSpace);
        return;
    }
    const std::string text = NoRoomText(needed, free);
    if (env.tell) {
        env.tell(text);
        return;
    }
    ShowMessageBox(nullptr, text.c_str(), nullptr, platform::ui::MB_ICONWARNING);
}

// -1 when the file system cannot be asked: such a target never passes a
// space check.
std::int64_t FreeBytes(const std::string& path, const TargetCheckEnv& env) {
    std::uint64_t free = 0;
    if (GetDriveFreeBytes(path, &free, env.space) != 0) return -1;
    return free > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(free);
}

constexpr const char* kNoRoomPattern =
    "The checked files need %s, and the chosen place has %s free. Nothing was written. Please choose another "
    "drive, or check fewer files.";

// Every checked file below the roots with the device the recovery reads it through.
std::vector<writer::FileToWrite> CheckedFilesToWrite(const std::vector<CFileSystemNode*>& roots,
                                                     IStorageDevice* device) {
    std::vector<writer::FileToWrite> files;
    for (CFileSystemNode* root : roots) {
        const IStorageDevice* through = DeviceForTree(device, root);
        for (CFileNode* file : CRecoverTreeTask::CheckedFiles(root)) files.push_back({file, through});
    }
    return files;
}

std::string Join(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::string NoRoomText(std::int64_t neededBytes, std::int64_t freeBytes) {
    const auto size = [](std::int64_t bytes) { return FormatSizeText(static_cast<std::uint64_t>(std::max<std::int64_t>(bytes, 0))); };
    std::string needed = size(neededBytes), free = size(freeBytes);
    // Sizes that round to the same text are told in bytes.
    if (needed == free) {
        needed = std::to_string(neededBytes) + " B";
        free = std::to_string(std::max<std::int64_t>(freeBytes, 0)) + " B";
    }
    const std::string pattern = LoadLangString(kKeyNoSpace);
    std::string text = pattern.empty() ? std::string() : platform::FormatChecked(pattern, needed, free);
    if (text.empty() || text == pattern)
        text = platform::FormatChecked(kNoRoomPattern, needed, free);
    return text;
}

TargetCheckEnv ScanTargetCheckEnv(RecoveryGraph& graph) {
    TargetCheckEnv env;
    env.onScannedDevice = [&graph](const std::string& folder) {
        const std::optional<PartitionEntry> target = graph.GetScanTarget();
        return target.has_value() && IsOnScannedDevice(folder, *target, platform::GetBlockDeviceRoots());
    };
    env.neededBytes = [&graph](const std::string& folder) -> std::optional<std::int64_t> {
        const std::vector<CFileSystemNode*> roots = graph.GetRootNodes();
        if (roots.empty()) return std::nullopt;
        const std::shared_ptr<IStorageDevice> device = graph.GetScanDevice();
        writer::ScanClusterLocator locator(graph.GetController());
        const std::optional<writer::TargetRoom> room =
            writer::MeasureTargetRoom(folder, CheckedFilesToWrite(roots, device.get()), locator);
        // A folder whose file system cannot be asked: every byte, as counted.
        return room ? room->need.bytes : RecountCheckedTotals(roots).bytes;
    };
    return env;
}

bool ProbeWritable(const std::string& folder) {
    if (!foldertree::IsFolder(folder)) return false;
    // O_EXCL: the probe is always a file this check made itself.
    const std::string first = Join(folder, kProbeFileName);
    int fd = ::open(first.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    std::string made = first;
    if (fd < 0 && errno == EEXIST) {
        std::string name = first + ".XXXXXX";
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        fd = ::mkostemp(buffer.data(), O_CLOEXEC);
        made = buffer.data();
    }
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(made.c_str());
    return true;
}

int CheckExportFolder(const std::string& path, const TargetCheckEnv& env) {
    // A tree item without a folder of the file system (a group heading) gives
    // a relative or empty text.
    if (path.size() < 2 || path.front() != '/') {
        Warn(env, kKeyPathInvalid);
        return kExportPathInvalid;
    }
    if (!ProbeWritable(path)) {
        Warn(env, kKeyPathInvalid);
        return kExportProbeFailed;
    }
    if (env.onScannedDevice && env.onScannedDevice(path)) {
        Warn(env, kKeyOnScannedDevice);
        return kExportOnScannedDevice;
    }
    const std::optional<std::int64_t> needed = env.neededBytes ? env.neededBytes(path) : std::nullopt;
    if (!needed) return kExportNoRoots;
    const std::int64_t free = FreeBytes(path, env);
    if (free < 0 || *needed > free) {
        WarnNoRoom(env, *needed, free);
        return kExportNoSpace;
    }
    return kExportPathOk;
}

int CheckSaveFile(const CFileNode* node, const std::string& path, const TargetCheckEnv& env) {
    if (node == nullptr || path.empty() || node->GetProperties() == nullptr) return 0;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (path.front() != '/' || folder.empty()) {
        Warn(env, kKeyPathInvalid);
        return kSavePathRefused;
    }
    const std::int64_t free = FreeBytes(folder, env);
    if (free < 0 || free <= node->GetProperties()->GetFileSize()) {
        WarnNoRoom(env, node->GetProperties()->GetFileSize(), free);
        return kSavePathRefused;
    }
    if (!ProbeWritable(folder)) {
        Warn(env, kKeyPathInvalid);
        return kSavePathRefused;
    }
    if (env.onScannedDevice && env.onScannedDevice(folder)) {
        Warn(env, kKeyOnScannedDevice);
        return kSavePathRefused;
    }
    return 0;
}

}  // namespace recovery
