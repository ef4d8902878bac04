/*
 * Finds the places a folder tree can start from and lists what lies below a folder. UserFolders
 * takes the home folder and the entries of the user-dirs file; MountedFolders sifts a mount table
 * through the filters for pseudo, optical, read-only, system and trash mounts. ChildNames reads
 * one folder, for full listings and for HasChildFolder's short probe. Nothing is remembered
 * between calls, and a place that cannot be read is left out without an error.
 */
#include "wizard/foldertree/FolderPlaces.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "platform/os/BlockDeviceSysfs.h"
#include "storage/collection/MountTable.h"

namespace fs = std::filesystem;

namespace foldertree {

// stat follows symbolic links, so a link to a folder counts as one, while a dangling link or an
// unreachable path gives false.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// The slash check keeps namesakes apart: "/dev/shm" is under "/dev", "/devices" is not. `folder`
// must come without a trailing slash.
bool Under(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

// The value of XDG_xxx_DIR="..." with $HOME expanded; empty for other lines.
std::string UserDirValue(const std::string& line, const std::string& home) {
    const std::size_t eq = line.find('=');
    if (line.rfind("XDG_", 0) != 0 || eq == std::string::npos) return {};
    std::string value = line.substr(eq + 1);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
    value = value.substr(1, value.size() - 2);
    // 5 is the length of "$HOME": with home "/home/me", "$HOME/Music" becomes "/home/me/Music". A
    // value that is still not absolute is refused below.
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    return value.empty() || value.front() != '/' ? std::string() : value;
}

bool IsOptical(const MountPoint& m) {
    if (m.fsType == "iso9660" || m.fsType == "udf") return true;
    const std::string name = fs::path(m.source).filename().string();
    // Device names such as /dev/sr0 count whatever the file system. The /dev/ test keeps out other
    // sources whose last part starts the same way, like the network share "host:/srv".
    return m.source.rfind("/dev/", 0) == 0 && name.rfind("sr", 0) == 0;
}

// Matches "ro" only as a whole option, at the start, in the middle or at the end:
// "rw,errors=remount-ro" is not read-only.
bool IsReadOnly(const std::string& options) {
    return options == "ro" || options.rfind("ro,", 0) == 0 || options.find(",ro,") != std::string::npos ||
           (options.size() > 3 && options.compare(options.size() - 3, 3, ",ro") == 0);
}

bool IsSystemFolder(const std::string& path) {
    for (const char* folder : {"/proc", "/sys", "/dev", "/snap", "/boot/efi"})
        if (Under(path, folder)) return true;
    // /run holds the system's state; removable media are mounted below /run/media.
    return Under(path, "/run") && !Under(path, "/run/media");
}

}  // namespace

// "/mnt/usb/" gives "usb"; "/" stays "/", and a text without a slash comes back unchanged.
std::string LastPathComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos || p.size() == 1 ? p : p.substr(slash + 1);
}

std::vector<Place> UserFolders(const fs::path& home, const fs::path& userDirsFile) {
    std::vector<Place> out;
    const std::string homeText = home.string();
    if (!homeText.empty() && IsFolder(homeText)) out.push_back({LastPathComponent(homeText), homeText});
    std::ifstream in(userDirsFile);
    // Starts with home, so an entry that is just "$HOME/" adds no second row: its slash is trimmed
    // before the lookup.
    std::set<std::string> seen{homeText};
    for (std::string line; std::getline(in, line);) {
        std::string value = UserDirValue(line, homeText);
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        if (value.empty() || !seen.insert(value).second || !IsFolder(value)) continue;
        out.push_back({LastPathComponent(value), value});
    }
    return out;
}

bool IsPseudoFileSystem(const std::string& fsType) {
    static const std::set<std::string> kPseudo = {
        "proc",      "sysfs",     "devtmpfs",   "devpts",    "tmpfs",      "ramfs",   "cgroup",   "cgroup2",
        "securityfs", "debugfs",  "tracefs",    "pstore",    "bpf",        "mqueue",  "hugetlbfs", "configfs",
        "fusectl",   "binfmt_misc", "autofs",   "efivarfs",  "nsfs",       "rpc_pipefs", "selinuxfs", "squashfs",
        "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs", "nfsd"};
    return kPseudo.count(fsType) != 0;
}

bool IsTrashPath(const std::string& path) {
    if (path.find("/.local/share/Trash") != std::string::npos) return true;
    for (std::size_t at = path.find("/.Trash"); at != std::string::npos; at = path.find("/.Trash", at + 1)) {
        // 7 is the length of "/.Trash". "/mnt/.Trash" and "/mnt/.Trash-1000/files" match;
        // "/mnt/.Trashed" does not, and the search goes on behind it.
        const std::size_t end = at + 7;
        if (end == path.size() || path[end] == '/' || path[end] == '-') return true;
    }
    return false;
}

bool IsRemovableDevice(std::uint32_t major, std::uint32_t minor, const platform::BlockDeviceRoots& roots) {
    std::error_code ec;
    // The sysfs entries by number are links. Resolving them gives the device's real folder, where
    // a partition lies inside its disk's folder; without that, parent_path below would give
    // dev/block.
    const fs::path dir = fs::canonical(
        roots.sysfs / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor)), ec);
    if (ec) return false;
    // The removable flag belongs to the whole disk, so a partition such as sda1 asks its parent
    // sda.
    const fs::path whole = fs::exists(dir / "partition", ec) ? dir.parent_path() : dir;
    const auto removable = platform::ReadSysfsNumber(whole / "removable");
    return removable && *removable == 1;
}

std::vector<Place> MountedFolders(const MountTable& mounts, const platform::BlockDeviceRoots& roots) {
    // One row per mount path, the last mount there deciding.
    std::vector<std::string> order;
    std::map<std::string, const MountPoint*> byPath;
    for (const MountPoint& m : mounts.mounts()) {
        // emplace fails for a path already seen: the later mount replaces the earlier one, but the
        // row keeps its first place in `order`.
        if (byPath.emplace(m.path, &m).second) {
            order.push_back(m.path);
        } else {
            byPath[m.path] = &m;
        }
    }
    std::vector<Place> out;
    for (const std::string& path : order) {
        const MountPoint& m = *byPath[path];
        // Judged on the last mount alone: if a tmpfs covers a disk's mount, the path is dropped.
        // IsFolder comes last, so mounts ruled out by their text are never touched on disk.
        if (path.empty() || path.front() != '/' || IsPseudoFileSystem(m.fsType) || IsOptical(m) ||
            IsReadOnly(m.options) || IsSystemFolder(path) || IsTrashPath(path) || !IsFolder(path))
            continue;
        Place place;
        place.path = path;
        place.mount = true;
        // Linux gives major 0 to file systems without a block device of their own, such as network
        // mounts, so there is no sysfs entry to ask.
        place.removable = m.major != 0 && IsRemovableDevice(m.major, m.minor, roots);
        place.caption = place.removable ? "Removable (" + path + ")" : path;
        out.push_back(std::move(place));
    }
    return out;
}

std::vector<std::string> ChildNames(const std::string& folder, bool foldersOnly, bool includeHidden,
                                    std::size_t limit) {
    std::vector<std::string> names;
    // Closes the folder on every way out; a folder that cannot be opened gives an empty list.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) return names;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    // The limit counts names that passed the filters, and sorting comes afterwards. With a limit
    // of 1 the result is the first match in directory order, not in the alphabet.
    while (names.size() < limit) {
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) break;
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!includeHidden && name.front() == '.') continue;
        // Costs a stat for each name, so it runs only when folders alone are wanted, after the
        // cheaper tests.
        if (foldersOnly && !IsFolder(prefix + name)) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int c = ::strcasecmp(a.c_str(), b.c_str());
        // Names equal but for case fall back to byte order, so "Docs" comes before "docs" on every
        // run.
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

// Stops at the first folder that is not hidden; a folder holding only files or hidden folders
// gives false.
bool HasChildFolder(const std::string& folder) { return !ChildNames(folder, true, false, 1).empty(); }

}  // namespace foldertree
