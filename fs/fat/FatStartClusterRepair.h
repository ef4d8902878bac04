// The hook through which the FAT directory walker repairs the start clusters
// of deleted FAT32 entries whose high word was cleared: over a folder's
// deleted children after it was read, and by retrying a deleted folder that
// could not be read at the cluster its entry names. The walker holds one
// repair, a FatStartClusterRepair.
#pragma once

#include <deque>
#include <vector>

class CFileNode;
class FatDirectoryWalker;

// Folders still to be read, in the order they were found.
using FatFolderQueue = std::deque<CFileNode*>;

struct FatFolderRetry {
    bool found = false;    // the folder was read at a repaired cluster
    bool stopped = false;  // the walk was stopped meanwhile
};

class IFatStartClusterRepair {
public:
    virtual ~IFatStartClusterRepair() = default;

    // After the last batch of a folder (FAT32 walks with bRevise set):
    // `siblings` are the folder's file list followed by its folder list.
    virtual void RepairDeletedChildren(FatDirectoryWalker& walker, CFileNode* folder,
                                       const std::vector<CFileNode*>& siblings) = 0;
    // After ReadFolder failed for a deleted FAT32 folder.
    virtual FatFolderRetry RetryDeletedFolder(FatDirectoryWalker& walker, CFileNode* folder, FatFolderQueue& queue,
                                              bool includeAll) = 0;
    // A deep walk, once its tree is linked: each folder, parents before
    // their subfolders, may take back lost folders whose entries it names.
    virtual void MatchLostFolders(FatDirectoryWalker&, CFileNode* /*folder*/) {}
};
