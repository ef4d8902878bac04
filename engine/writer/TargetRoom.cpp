#include "engine/writer/TargetRoom.h"

namespace writer {

std::optional<TargetRoom> MeasureTargetRoom(const std::string& folder, const std::vector<FileToWrite>& files,
                                            IFileClusterLocator& locator, const platform::FolderSpaceQuery& query) {
    const std::optional<platform::FolderSpace> space = query ? query(folder) : std::nullopt;
    if (!space) return std::nullopt;
    OutputCount count(space->hardLinks, space->blockBytes);
    for (const FileToWrite& file : files) count.Add(file.node, file.device, locator);
    return TargetRoom{count.Need(), *space};
}

}  // namespace writer
