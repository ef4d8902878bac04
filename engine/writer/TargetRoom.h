// Whether a recovery target can hold what a recovery is about to write,
// asked before anything is written: the files' sizes added up (each rounded
// up to the target's unit, names of one file once where the target takes
// hard links) against the target's free bytes.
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
};

struct TargetRoom {
    OutputNeed need;
    platform::FolderSpace space;
    bool Fits() const { return need.bytes >= 0 && static_cast<std::uint64_t>(need.bytes) <= space.freeBytes; }
};

// Nothing when the target's space cannot be asked.
std::optional<TargetRoom> MeasureTargetRoom(const std::string& folder, const std::vector<FileToWrite>& files,
                                            IFileClusterLocator& locator,
                                            const platform::FolderSpaceQuery& query = platform::QueryFolderSpace);

}  // namespace writer
