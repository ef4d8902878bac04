// The FAT32 start-cluster repairs of the directory walker: a deleted file
// whose cluster (high half cleared) does not start a known file gets its
// start estimated from its folder's neighbours and its extents rebuilt from
// the estimate; a deleted folder that does not read where its entry points is
// looked for at the same low 16 bits in every 64 Ki-cluster block; in a deep
// walk, an empty deleted folder entry takes over the folder rebuilt from a
// directory cluster with the same low 16 bits.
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

    // True above cluster 0x10000 (the high half is there); else whether the
    // cluster's first sector starts a file the carving knows or a program.
    bool HasKnownSignature(FatDirectoryWalker& walker, std::uint32_t cluster);

private:
    std::vector<std::uint8_t> m_sector;  // one sector and a zero byte, kept for the walk
};
