#include "platform/os/FolderSpace.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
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

}  // namespace

std::optional<FolderSpace> QueryFolderSpace(const std::string& folder) {
    const std::string existing = ExistingFolder(folder.empty() ? std::string(".") : folder);
    struct statvfs info {};
    if (existing.empty() || ::statvfs(existing.c_str(), &info) != 0) return std::nullopt;
    const std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    FolderSpace space;
    space.freeBytes = static_cast<std::uint64_t>(info.f_bavail) * unit;
    space.blockBytes = unit;
    space.hardLinks = ProbeHardLink(existing);
    return space;
}

}  // namespace platform
