// Whether a recovery target can hold what a recovery is about to write,
// asked before anything is written: the files' sizes added up (each rounded
// up to the target's unit, names of one file once where the target takes
// hard links) against the target's free bytes, and the files and folders
// it makes against the target's free inodes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/writer/NamesWrittenOnce.h"
#include "platform/os/FolderSpace.h"

class CFileNode;
class IStorageDevice;

namespace writer {

class IFileClusterLocator;

struct FileToWrite {
    CFileNode* node = nullptr;
    const IStorageDevice* device = nullptr;  // the device it is read through
    std::int64_t bytes = -1;  // the bytes of it written at most (BytesWithinSource); -1: its size
};

struct TargetRoom {
    OutputNeed need;
    // The files and folders the recovery makes (a name written as a link
    // to another makes none): each takes one of the target's inodes.
    std::int64_t entries = 0;
    platform::FolderSpace space;
    bool BytesFit() const { return need.bytes >= 0 && static_cast<std::uint64_t>(need.bytes) <= space.freeBytes; }
    // A target that does not count its inodes holds any number of entries.
    bool EntriesFit() const {
        return !space.freeFiles || (entries >= 0 && static_cast<std::uint64_t>(entries) <= *space.freeFiles);
    }
    bool Fits() const { return BytesFit() && EntriesFit(); }
};

// Nothing when the target's space cannot be asked.
std::optional<TargetRoom> MeasureTargetRoom(const std::string& folder, const std::vector<FileToWrite>& files,
                                            IFileClusterLocator& locator,
                                            const platform::FolderSpaceQuery& query = platform::QueryFolderSpace);

}  // namespace writer
