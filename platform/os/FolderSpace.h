// What a folder's file system can take: its free bytes and allocation unit
// (statvfs), and whether it keeps hard links. Asked before a recovery writes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

struct FolderSpace {
    std::uint64_t freeBytes = 0;   // available to this user
    std::uint64_t blockBytes = 0;  // the unit files take space in; 0: not known
    bool hardLinks = false;        // a second name of a file takes no room
    // How many more files and folders it can hold (its free inodes available
    // to this user); nothing when the file system does not count them.
    std::optional<std::uint64_t> freeFiles;
};

// The space of the file system holding `folder`, or of the nearest folder
// above it that exists (a target not made yet); nothing when it cannot be
// asked. Whether it keeps hard links is tried inside `folder` itself, with a
// probe file and a link to it, both removed at once: a folder not there yet
// is made for the probe and removed again (with the folders above it made
// for it), so that nothing is left outside or inside it; a folder that takes
// no probe says no.
std::optional<FolderSpace> QueryFolderSpace(const std::string& folder);

using FolderSpaceQuery = std::function<std::optional<FolderSpace>(const std::string& folder)>;

}  // namespace platform
