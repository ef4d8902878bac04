// The FAT32 start-cluster repairs of the directory walker: a deleted file
// whose cluster (high half cleared) lies past the volume or is held by a
// live file gets its start estimated from its folder's neighbours, taken
// when that cluster is free and the free clusters from it hold the file
// (when the estimate is another cluster that cannot hold it, the entry's
// cluster is not taken either: the file is left without runs; when it is
// the entry's own, the file is read from there, its first cluster held); a
// deleted folder that does not read where its entry points is looked for at
// the same low 16 bits in every 64 Ki-cluster block; in a deep walk, an empty
// deleted folder entry takes over the folder rebuilt from a directory cluster
// with the same low 16 bits.
#pragma once

#include <cstdint>
#include <vector>

#include "fs/fat/FatStartClusterRepair.h"

class FatStartClusterRepair final : public IFatStartClusterRepair {
public:
    void RepairDeletedChildren(FatDirectoryWalker& walker, CFileNode* folder,
                               const std::vector<CFileNode*>& siblings) override;
    FatFolderRetry RetryDeletedFolder(FatDirectoryWalker& walker, CFileNode* folder, FatFolderQueue& queue,
                                      bool includeAll) override;
    void MatchLostFolders(FatDirectoryWalker& walker, CFileNode* folder) override;
};
