/*
 * Weighs the files about to be written against the space reported for the target folder: one
 * OutputCount adds up the files, their parent folders are counted apart, and both totals are
 * returned beside that space.
 */
#include "engine/writer/TargetRoom.h"

#include "engine/CFileNode.h"

#include <unordered_set>

namespace writer {

namespace {

// The folders above the files, each once: the recovery makes one for each
// (the root's own folder included).
std::int64_t FoldersAbove(const std::vector<FileToWrite>& files) {
    std::unordered_set<const CFileNode*> folders;
    // A folder already in the set brought its own parents with it, so the climb ends there: x and
    // y in a/b give two folders, y stopping at b.
    for (const FileToWrite& file : files)
        for (const CFileNode* up = file.node ? file.node->GetParent() : nullptr; up; up = up->GetParent())
            if (!folders.insert(up).second) break;
    return static_cast<std::int64_t>(folders.size());
}

}  // namespace

std::optional<TargetRoom> MeasureTargetRoom(const std::string& folder, const std::vector<FileToWrite>& files,
                                            IFileClusterLocator& locator, const platform::FolderSpaceQuery& query) {
    const std::optional<platform::FolderSpace> space = query ? query(folder) : std::nullopt;
    if (!space) return std::nullopt;
    OutputCount count(space->hardLinks, space->blockBytes);
    for (const FileToWrite& file : files) count.Add(file.node, file.device, locator, file.bytes);
    const OutputNeed& need = count.Need();
    return TargetRoom{need, need.files - need.linkedNames + FoldersAbove(files), *space};
}

}  // namespace writer
