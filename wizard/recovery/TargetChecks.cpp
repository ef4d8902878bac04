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
#include "engine/writer/FileClusterLocator.h"
#include "engine/writer/SourceBound.h"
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

// A refusal whose text names figures: the key to a test's `warn`, else the text.
void WarnWith(const TargetCheckEnv& env, const char* key, const std::string& text) {
    if (env.warn) {
        env.warn(key);
        return;
    }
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
constexpr const char* kNoEntriesPattern =
    "The checked files and their folders are %s items, and the file system of the chosen place can hold only %s "
    "more (it is short of free inodes). Nothing was written. Please choose another drive, or check fewer files.";

// The language's text of `key` with both figures filled in; the English one
// when the language has none or its text does not take two words.
std::string TwoFigures(const char* key, const char* english, const std::string& first, const std::string& second) {
    const std::string pattern = LoadLangString(key);
    std::string text = pattern.empty() ? std::string() : platform::FormatChecked(pattern, first, second);
    if (text.empty() || text == pattern) text = platform::FormatChecked(english, first, second);
    return text;
}

// The free entries of the file system holding `path`; nothing when it
// counts none or cannot be asked (the byte check refuses the latter).
std::optional<std::uint64_t> FreeEntries(const std::string& path, const TargetCheckEnv& env) {
    const std::optional<VolumeSpace> space = env.space ? env.space(path) : std::nullopt;
    return space ? space->freeFiles : std::nullopt;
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
    return TwoFigures(kKeyNoSpace, kNoRoomPattern, needed, free);
}

std::string NoEntriesText(std::int64_t neededEntries, std::uint64_t freeEntries) {
    return TwoFigures(kKeyNoEntries, kNoEntriesPattern, std::to_string(std::max<std::int64_t>(neededEntries, 0)),
                      std::to_string(freeEntries));
}

TargetCheckEnv ScanTargetCheckEnv(RecoveryGraph& graph) {
    TargetCheckEnv env;
    env.onScannedDevice = [&graph](const std::string& folder) {
        const std::optional<PartitionEntry> target = graph.GetScanTarget();
        return target.has_value() && IsOnScannedDevice(folder, *target, platform::GetBlockDeviceRoots());
    };
    env.need = [&graph](const std::string& folder) -> std::optional<TargetNeed> {
        const std::vector<CFileSystemNode*> roots = graph.GetRootNodes();
        if (roots.empty()) return std::nullopt;
        const std::shared_ptr<IStorageDevice> device = graph.GetScanDevice();
        writer::ScanClusterLocator locator(graph.GetController());
        const std::optional<writer::TargetRoom> room =
            writer::MeasureTargetRoom(folder, writer::CheckedFilesToWrite(roots, device.get(), locator), locator);
        // The recovery writes below a dated folder of its own.
        if (room) return TargetNeed{room->need.bytes, room->entries + 1};
        // A folder whose file system cannot be asked: every byte and file,
        // as counted.
        const CheckedTotals totals = RecountCheckedTotals(roots);
        return TargetNeed{totals.bytes, totals.files + 1};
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
    const std::optional<TargetNeed> need = env.need ? env.need(path) : std::nullopt;
    if (!need) return kExportNoRoots;
    const std::int64_t free = FreeBytes(path, env);
    if (free < 0 || need->bytes > free) {
        WarnWith(env, kKeyNoSpace, NoRoomText(need->bytes, free));
        return kExportNoSpace;
    }
    // Bytes to spare are no use once the file system has no entry left to
    // name a file with: refused before anything is written.
    const std::optional<std::uint64_t> entries = FreeEntries(path, env);
    if (entries && (need->entries < 0 || static_cast<std::uint64_t>(need->entries) > *entries)) {
        WarnWith(env, kKeyNoEntries, NoEntriesText(need->entries, *entries));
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
        WarnWith(env, kKeyNoSpace, NoRoomText(node->GetProperties()->GetFileSize(), free));
        return kSavePathRefused;
    }
    // The file takes one entry of the folder's file system.
    const std::optional<std::uint64_t> entries = FreeEntries(folder, env);
    if (entries && *entries < 1) {
        WarnWith(env, kKeyNoEntries, NoEntriesText(1, *entries));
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
