// What the folder tree of the target choice offers: the home folder and the
// user's XDG folders, then the mounted file systems that can take files, and
// below each the child folders, read when a branch is first opened. Whether a
// name is a folder is decided by stat; nothing is ever opened to find out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/BlockDeviceRoots.h"

class MountTable;

namespace foldertree {

struct Place {
    std::string caption;     // what the tree shows before any free-space text
    std::string path;        // absolute folder path
    bool removable = false;  // on a removable medium
    bool mount = false;      // a mounted file system (gets the free-space text)
};

// The home folder, then the XDG user folders named in `userDirsFile`
// (user-dirs.dirs) that exist and differ from home, in the file's order.
std::vector<Place> UserFolders(const std::filesystem::path& home, const std::filesystem::path& userDirsFile);

// Mounted file systems that can take recovered files, in mount order, one per
// mount path (a later mount covers an earlier one): pseudo and memory file
// systems, read-only mounts, optical media, system folders and Trash folders
// are left out. A medium whose disk sysfs marks removable is captioned
// "Removable (<mount path>)"; others show the mount path.
std::vector<Place> MountedFolders(const MountTable& mounts, const platform::BlockDeviceRoots& roots);

bool IsPseudoFileSystem(const std::string& fsType);
bool IsTrashPath(const std::string& path);
// Whether the disk under block device major:minor is removable.
bool IsRemovableDevice(std::uint32_t major, std::uint32_t minor, const platform::BlockDeviceRoots& roots);

// Names of the children of `folder`: folders only (by stat, links followed)
// or everything; hidden names ("." first) only when asked; sorted without
// regard to case; at most `limit` of them.
std::vector<std::string> ChildNames(const std::string& folder, bool foldersOnly, bool includeHidden,
                                    std::size_t limit = SIZE_MAX);
// Whether `folder` has a visible child folder (reads up to the first one).
bool HasChildFolder(const std::string& folder);

// Whether the path names a folder (stat, links followed); nothing is opened.
bool IsFolder(const std::string& path);

// The last component of a path ("/" for the root).
std::string LastPathComponent(const std::string& path);

}  // namespace foldertree
