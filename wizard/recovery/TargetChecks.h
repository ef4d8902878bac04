// The checks a recovery target must pass before anything is written: a
// usable absolute folder, writable (tried with a probe file that is removed at
// once), not on the disk being scanned, and with room for what is checked:
// its bytes, and the entries (inodes) its files and folders take. Each
// failure shows its message and gives a small negative code.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/enum/SizeTexts.h"

class CFileNode;
class RecoveryGraph;

namespace recovery {

// Name of the write probe made in the target folder.
inline constexpr const char* kProbeFileName = "CantShow.DAT";

// Codes of the folder check.
enum ExportPathCheck : int {
    kExportPathOk = 0,
    kExportProbeFailed = -1,
    kExportPathInvalid = -2,
    kExportNoRoots = -3,
    kExportNoSpace = -4,
    kExportOnScannedDevice = -5,
};
// Code of every failure of the single-file check.
inline constexpr int kSavePathRefused = -4;

// Message keys.
inline constexpr const char* kKeyPathInvalid = "ExportPathInvalid";
inline constexpr const char* kKeyNoSpace = "NoRoomForFiles";
inline constexpr const char* kKeyNoEntries = "NoRoomForEntries";
inline constexpr const char* kKeyOnScannedDevice = "DontSaveInSrc";

// What the checked files take in a folder.
struct TargetNeed {
    // Their sizes, each rounded up to the folder's unit, names of one file
    // once where its file system keeps hard links.
    std::int64_t bytes = 0;
    // The files and folders the recovery makes (a name written as a link
    // makes none), its dated folder included: one inode each.
    std::int64_t entries = 0;
};

// What the checks ask of the machine; tests answer instead.
struct TargetCheckEnv {
    // Free space of the file system holding a path: bytes, and entries
    // where it counts them.
    VolumeSpaceQuery space = QueryVolumeSpace;
    // Whether a folder lies on the disk being scanned; empty: never.
    std::function<bool(const std::string& folder)> onScannedDevice;
    // Shows the message of a language key; empty: the skinned warning box.
    std::function<void(const char* key)> warn;
    // What the checked files take in a folder, or nothing when there are no
    // result roots.
    std::function<std::optional<TargetNeed>(const std::string& folder)> need;
    // Shows a text made for the case (it names sizes); empty: the skinned
    // warning box. Tests answer `warn` with the key alone.
    std::function<void(const std::string& text)> tell;
};

// The refusal of a target without room: both sizes named.
std::string NoRoomText(std::int64_t neededBytes, std::int64_t freeBytes);
// The refusal of a target whose file system has too few free entries
// (inodes) left for the files and folders: both counts named.
std::string NoEntriesText(std::int64_t neededEntries, std::uint64_t freeEntries);

// The machine's answers for the scan the driver holds: its target's disks,
// the checked bytes of its result roots, the skinned warning box.
TargetCheckEnv ScanTargetCheckEnv(RecoveryGraph& graph);

// Creates a new probe file in `folder` and removes it again. An existing file
// of the probe's name is never opened, truncated or removed: another unused
// name is tried instead. True when a file could be created.
bool ProbeWritable(const std::string& folder);

// The target-folder check: kExportPathOk or one of the codes above.
int CheckExportFolder(const std::string& path, const TargetCheckEnv& env);

// The check of one file about to be written at `path`: 0 or kSavePathRefused.
// No node, an empty path or a node without properties pass.
int CheckSaveFile(const CFileNode* node, const std::string& path, const TargetCheckEnv& env);

}  // namespace recovery
