// The tree builder of one scan target: takes every node the searches report,
// checks it against the file-type filter, links it into the trees (one quick
// tree, or one tree per file system of a deep scan), shows what is linked
// through the result sink while the scan runs, and at the end builds the
// final trees (recycle-bin names and lost files; in a deep scan the trees of
// the partitions the evaluation chose). Owns every node it was given; the
// sink shows them by pointer, so a builder lives as long as its trees are
// shown.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/builder/CEvaluation.h"
#include "engine/builder/IDirectoryTreeBuilder.h"

class PartitionTree;
class QuickScanTree;

class CDirectoryTreeBuilder final : public IDirectoryTreeBuilder {
public:
    // Nodes a deep scan accepts before BuildTree; more are dropped.
    static constexpr std::uint32_t kMaxDeepNodes = 3000000;

    CDirectoryTreeBuilder();
    ~CDirectoryTreeBuilder() override;

    bool Init(const char* rootName, IDirectoryTree* sink, IRecoveryFilter* filter, int completeMode,
              IStorageDevice* device, int option) override;
    SetRootResult SetPartitionRoot(FileNodeTreePtr root, CSearchedPartitionInfo* partition) override;
    AddNodeResult AddRootNode(FileNodePtr root) override;
    AddNodeResult AddPartitionNode(FileNodePtr node, CSearchedPartitionInfo* partition) override;
    AddNodeResult AddNode(FileNodePtr node, TreeKind kind, int* error) override;
    AddNodeResult AddFoundNode(FileNodePtr node, CSearchedPartitionInfo* partition) override;
    bool AddCandidatePartition(CSearchedPartitionInfo* partition) override;
    int GetBestPartitions(std::vector<CSearchedPartitionInfo*>& partitions) override;
    void BuildTree() override;
    void PlaceLostNodes(CSearchedPartitionInfo* partition) override;
    // Hands the finished trees to the sink and, in every case, forgets the
    // borrowed candidate partitions: after Finish the searches may be deleted.
    void Finish() override;
    std::int64_t GetFileCount() override { return fileCount_; }
    CFileNode* FindPartitionRoot(CSearchedPartitionInfo* partition) override;
    bool IsStopped() override { return stopped_.load(); }
    void SetStopped(bool stopped) override { stopped_.store(stopped); }
    void Release() override { delete this; }
    void SetProgress(IProgress* progress) override { progress_ = progress; }
    IRecoveryFilter* GetRecoveryFilter() override { return filter_; }

    // Lowers the deep-scan node limit (tests).
    void SetNodeLimit(std::uint32_t limit) { nodeLimit_ = limit; }
    // The root of the quick tree (quick mode), or null.
    CFileNode* GetQuickRoot() const;
    // Kind of a tree whose root has this file-system type.
    static TreeKind TreeKindOfType(FileSystemTypeCode fileSystemType);
    // Type code of a partition (or tree) for matching: FAT12/16/32 -> FAT32,
    // NTFS, EXT2, EXT3, RAW and EXFAT unchanged, anything else unknown.
    static FileSystemTypeCode PartitionTypeCode(FileSystemTypeCode fileSystemType);

private:
    bool IsBeyondDevice(const CFileNode* node);
    PartitionTree* TreeOf(const CSearchedPartitionInfo* partition) const;
    // The tree of carved files of the disk itself (made on first use).
    PartitionTree* DiskTree();
    void CountAccepted(CFileNode* node);
    void AnnounceQuick(std::vector<CFileNode*>& linked);
    AddNodeResult AddQuickNode(FileNodePtr node);
    AddNodeResult AddDeepNode(FileNodePtr node, TreeKind kind, int* error);
    // Takes the node when it belongs to a recycle bin (held back, or dropped
    // without properties).
    bool HoldRecycled(FileNodePtr& node);
    void PlaceHeldRecycled();
    void RenameFromHeldInfo(CFileNode* node);
    void SelectTrees();
    void DropTree(PartitionTree* tree);
    std::unique_ptr<PartitionTree> MakePartitionTree(const PartitionTree& from, CSearchedPartitionInfo* partition);

    std::string rootName_;
    IDirectoryTree* sink_ = nullptr;
    IRecoveryFilter* filter_ = nullptr;
    CEvaluation evaluation_;
    std::vector<std::unique_ptr<PartitionTree>> trees_;
    std::vector<CSearchedPartitionInfo*> chosen_;
    std::uint32_t nodeLimit_ = kMaxDeepNodes;
    std::uint32_t nodeCount_ = 0;
    std::uint32_t fileCount_ = 0;
    bool built_ = false;
    std::atomic<bool> stopped_{false};
    int completeMode_ = 0;
    IStorageDevice* device_ = nullptr;
    std::unique_ptr<QuickScanTree> quick_;
    IProgress* progress_ = nullptr;
    // Recycle-bin contents held back until the end of a quick scan.
    std::vector<FileNodePtr> heldFiles_;
    std::vector<FileNodePtr> heldFolders_;
    std::vector<FileNodePtr> heldInfoFiles_;
    std::vector<std::int64_t> heldFolderIds_;
};
