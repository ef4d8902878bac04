// The tree of a quick scan over one file system: deleted nodes are linked
// under their parents as soon as both are known (present folders only as the
// path to them), nodes whose parent is not known yet wait, and what still
// waits at the end goes under "LostFiles". Owns every node it holds.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "engine/builder/IDirectoryTreeBuilder.h"
#include "engine/builder/NodeLinker.h"
#include "engine/builder/NodeMaps.h"

class IDirectoryTree;
class IStorageDevice;

class QuickScanTree {
public:
    // Recycle-bin pairing while linking stops when more entries wait.
    static constexpr std::size_t kMaxPendingRecycled = 200000;

    QuickScanTree() = default;
    QuickScanTree(const QuickScanTree&) = delete;
    QuickScanTree& operator=(const QuickScanTree&) = delete;
    // Every node held goes with the tree (its maps own them), the root and
    // the lost-files folder included.
    ~QuickScanTree() = default;

    // Refuses the root for a null device, the unknown type or a root that is not a
    // file-system node; else keeps all four.
    AddNodeResult Init(FileSystemTypeCode type, FileNodePtr root, IStorageDevice* device, IDirectoryTree* sink);
    // Takes the node (a present file, or any node before Init, is dropped).
    // True when it was linked (the vector then holds every node linked by
    // this call, in linking order).
    bool Insert(FileNodePtr node, std::vector<CFileNode*>* linked);
    // The same for recycle-bin contents held back until the end: deleted or
    // not, the node is linked; an exFAT file goes under a folder of the bin.
    bool InsertRecycled(FileNodePtr node, std::vector<CFileNode*>* linked);
    // Deletes the kept folders and gathers the waiting nodes under
    // "LostFiles" below the root.
    void Finish(std::vector<CFileNode*>* linked);

    bool IsAnnounced() const { return announced_; }
    void SetAnnounced(bool announced) { announced_ = announced; }
    CFileNode* GetRoot() const { return root_; }
    CFileNode* GetLostFilesFolder() const { return lostFiles_.get(); }

private:
    bool InsertCommon(FileNodePtr node, std::vector<CFileNode*>* linked, bool recycled);
    // These take the node when they link it (and answer it), else leave it.
    CFileNode* LinkToParent(FileNodePtr& node, std::vector<CFileNode*>* linked);
    bool LinkToRecycleParent(FileNodePtr& node, std::vector<CFileNode*>* linked);
    bool LinkThroughKeptAncestors(FileNodePtr& node, std::vector<CFileNode*>* linked);
    CFileNode* Enter(FileNodePtr node, CFileNode* parent, std::vector<CFileNode*>* linked);
    void LinkChildrenOf(CFileNode* folder, std::vector<CFileNode*>* linked);
    void Park(FileNodePtr node);
    void PairRecycled(CFileNode* node, CFileNode* parent);

    FileSystemTypeCode type_ = FsType::kUnknown;
    CFileNode* root_ = nullptr;  // held by linkedFolders_
    FileNodePtr lostFiles_;
    NodeMap linkedFolders_;
    NodeMap linkedFiles_;
    NodeMap keptFolders_;
    NodeMap waitingFolders_;
    NodeMap waitingFiles_;
    // exFAT files linked into a recycle bin.
    std::vector<FileNodePtr> recycledFiles_;
    bool announced_ = false;
    IStorageDevice* device_ = nullptr;
    std::list<CFileNode*> pendingRecycled_;
    IDirectoryTree* sink_ = nullptr;
    NodeLinker linker_;
};
