// The tree of one file system of a deep scan: nodes are linked under their
// parents as soon as both are known (children of deleted folders become
// deleted), nodes whose parent is not known yet wait, and carved files found
// in the partition's free clusters form a subtree of their own. Owns every
// node it holds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/builder/IDirectoryTreeBuilder.h"
#include "engine/builder/NodeLinker.h"
#include "engine/builder/NodeMaps.h"

class CSearchedPartitionInfo;
class IRecoveryFilter;

class PartitionTree {
public:
    PartitionTree() = default;
    PartitionTree(const PartitionTree&) = delete;
    PartitionTree& operator=(const PartitionTree&) = delete;
    // Every node held goes with the tree (its containers own them), the
    // carved-file subtree and the lost-files folder included.
    ~PartitionTree() = default;

    // Refuses the unknown type and a root that is not a file-system node; else keeps
    // the type and the root.
    AddNodeResult Init(FileSystemTypeCode type, FileNodePtr root);
    // Keeps the node: true when linked (the vector, when given, gets every
    // node linked by this call), false when parked until its parent arrives
    // (or null).
    bool Insert(FileNodePtr node, std::vector<CFileNode*>* linked);
    // Adopts a complete subtree as the tree: nodes the filter refuses are
    // removed and dropped with their subtrees, and so are folders left without
    // anything by that; the others are kept (folders empty on the volume too).
    void SetRoot(FileNodeTreePtr root, IRecoveryFilter* filter);
    // A carved node (properties of the carved-file kind) into the carved-file
    // subtree; other nodes, and a second root, are refused.
    AddNodeResult AddCarvedNode(FileNodePtr node);
    // Hangs the carved-file subtree (without its empty folders) under the
    // root; false when there is none, or when the filter left no file in it
    // (an empty "More Lost Files" is not listed).
    bool AttachCarvedTree();
    // Detaches the type folders without files below `carvedRoot` (the
    // subtree still owns them); true when something is left below it.
    static bool DropEmptyCarvedFolders(CFileNode* carvedRoot);
    // Gathers the waiting nodes, the rest under "LostFiles" below the root.
    void PlaceLostNodes();

    std::int64_t NodeCount() const;
    // Index through linked folders, waiting folders, linked files, waiting
    // files; for walks 0, 1, 2, ... (index 0 of a part restarts its cursor).
    CFileNode* NodeAt(std::int64_t index);

    void SetPartition(CSearchedPartitionInfo* partition) { partition_ = partition; }
    CSearchedPartitionInfo* GetPartition() const { return partition_; }
    bool IsAnnounced() const { return announced_; }
    void SetAnnounced(bool announced) { announced_ = announced; }
    FileSystemTypeCode GetType() const { return type_; }
    CFileNode* GetRoot() const { return root_; }
    CFileNode* GetLostFilesFolder() const { return lostFolders_.empty() ? nullptr : lostFolders_.front().get(); }

    // The file-system type of a node by its properties' kind: NTFS, FAT32,
    // EXT2, RAW for a carved node; unknown otherwise.
    static FileSystemTypeCode NodeFileSystemType(const CFileNode* node);

private:
    // Takes the node when it links it (and answers it), else leaves it.
    CFileNode* Link(FileNodePtr& node, std::vector<CFileNode*>* linked);
    void Park(FileNodePtr node);

    FileSystemTypeCode type_ = FsType::kUnknown;
    CFileNode* root_ = nullptr;  // held by linkedFolders_ or linkedFiles_
    NodeMap linkedFolders_;
    NodeMap waitingFolders_;
    std::vector<FileNodePtr> linkedFiles_;
    NodeMap waitingFiles_;
    // The nodes below an adopted exFAT root, held but not walked by NodeAt.
    std::vector<FileNodePtr> adopted_;
    bool announced_ = false;
    CSearchedPartitionInfo* partition_ = nullptr;  // borrowed until the builder's Finish
    std::vector<FileNodePtr> lostFolders_;
    NodeMap::iterator mapCursor_;
    const NodeMap* cursorMap_ = nullptr;
    std::size_t cursorIndex_ = 0;
    std::unique_ptr<PartitionTree> carved_;
    NodeLinker linker_;
};
