#include "platform/os/FolderSpace.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace platform {

namespace {

// The folder itself when it exists, else the nearest one above it.
std::string ExistingFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(folder, ec);
    if (ec) return {};
    while (!std::filesystem::is_directory(path, ec)) {
        if (!path.has_relative_path()) return {};
        path = path.parent_path();
    }
    return path.string();
}

// A probe file made exclusively, a link to it under another unused name, both
// removed: whether the link could be made.
bool ProbeHardLink(const std::string& folder) {
    std::string pattern = folder + (folder.back() == '/' ? "" : "/") + ".qv-link-probe.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    const std::string made = name.data();
    bool linked = false;
    for (int attempt = 0; attempt < 16 && !linked; ++attempt) {
        const std::string link = made + ".link" + std::to_string(attempt);
        if (::link(made.c_str(), link.c_str()) == 0) {
            linked = true;
            ::unlink(link.c_str());
        } else if (errno != EEXIST) {
            break;
        }
    }
    ::unlink(made.c_str());
    return linked;
}

// The folders from `folder` up that do not exist yet, deepest first.
std::vector<std::filesystem::path> MissingFolders(const std::string& folder) {
    std::vector<std::filesystem::path> missing;
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(folder, ec);
    if (ec) return missing;
    while (!std::filesystem::exists(path, ec) && path.has_relative_path()) {
        missing.push_back(path);
        path = path.parent_path();
    }
    return missing;
}

// Whether `folder` keeps hard links, tried inside it: a folder not there yet
// is made for the probe and removed after it, with the folders made for it.
bool ProbeInside(const std::string& folder) {
    const std::vector<std::filesystem::path> missing = MissingFolders(folder);
    std::error_code ec;
    if (!missing.empty() && !std::filesystem::create_directories(missing.front(), ec)) return false;
    const bool linked = std::filesystem::is_directory(folder, ec) && ProbeHardLink(folder);
    for (const std::filesystem::path& made : missing) ::rmdir(made.c_str());
    return linked;
}

}  // namespace

std::optional<FolderSpace> QueryFolderSpace(const std::string& folder) {
    const std::string given = folder.empty() ? std::string(".") : folder;
    const std::string existing = ExistingFolder(given);
    struct statvfs info {};
    if (existing.empty() || ::statvfs(existing.c_str(), &info) != 0) return std::nullopt;
    const std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    FolderSpace space;
    space.freeBytes = static_cast<std::uint64_t>(info.f_bavail) * unit;
    space.blockBytes = unit;
    // A file system that counts no inodes (FAT, many network ones) says 0 of 0.
    if (info.f_files != 0) space.freeFiles = static_cast<std::uint64_t>(info.f_favail);
    space.hardLinks = ProbeInside(given);
    return space;
}

}  // namespace platform
