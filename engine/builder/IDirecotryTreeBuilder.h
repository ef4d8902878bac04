// The builder to which every search of a scan reports what it finds: roots
// of file systems, nodes, candidate partitions and carved files. It links the
// nodes into trees, shows them live through the result sink and, at the end
// of a deep scan, keeps the trees of the partitions the evaluation chose.
// (The interface name keeps its historical spelling.)
#pragma once

#include <cstdint>
#include <vector>

class CFileNode;
class CSearchedPartitionInfo;
class IDirectoryTree;
class IProgress;
class IRecoveryFilter;
class IStorageDevice;

// Kinds of node given to AddNode (and of trees).
enum TreeKind : int {
    kTreeKindFat = 0,
    kTreeKindNtfs = 1,
    kTreeKindExt = 2,      // reserved: no tree of this kind is ever made
    kTreeKindCarved = 3,
    kTreeKindExFat = 4,
    kTreeKindOther = 6,
};

// Modes given to Init.
enum BuilderMode : int { kBuilderQuick = 0, kBuilderComplete = 1 };

// AddNode's error when no tree exists for the kind.
inline constexpr int kErrorNoTreeForKind = 0x12A0014;

class IDirecotryTreeBuilder {
public:
    virtual ~IDirecotryTreeBuilder() = default;

    // 0 unless sink, filter, root name and device are given; else 1.
    virtual int Init(const char* rootName, IDirectoryTree* sink, IRecoveryFilter* filter, int completeMode,
                     IStorageDevice* device, int option) = 0;
    // The partition's tree adopts the root's subtree through the filter.
    virtual int SetPartitionRoot(CFileNode* root, CSearchedPartitionInfo* partition) = 0;
    // A file-system root announced by a search; taken over when the answer
    // is 1 (a deep scan past BuildTree answers 1 and leaves it to the caller).
    virtual int AddRootNode(CFileNode* root) = 0;
    // A node of a chosen partition's tree (takes ownership).
    virtual int AddPartitionNode(CFileNode* node, CSearchedPartitionInfo* partition) = 0;
    // A found node of a kind (TreeKind). Takes ownership unless it returns 0
    // (deep mode, no tree for the kind: *error = kErrorNoTreeForKind).
    virtual int AddNode(CFileNode* node, int kind, int* error) = 0;
    // A carved file, into the partition's tree or, without one, the tree of
    // carved files (takes ownership unless it returns 0).
    virtual int AddFoundNode(CFileNode* node, CSearchedPartitionInfo* partition) = 0;
    virtual int AddCandidatePartition(CSearchedPartitionInfo* partition) = 0;
    // Appends the chosen candidates.
    virtual int GetBestPartitions(std::vector<CSearchedPartitionInfo*>& partitions) = 0;
    virtual void BuildTree() = 0;
    virtual void PlaceLostNodes(CSearchedPartitionInfo* partition) = 0;
    virtual void Finish() = 0;
    virtual std::int64_t GetFileCount() = 0;
    virtual CFileNode* FindPartitionRoot(CSearchedPartitionInfo* partition) = 0;
    virtual int IsStopped() = 0;
    virtual void SetStopped(int stopped) = 0;
    // Deletes the builder.
    virtual void Release() = 0;
    virtual void SetProgress(IProgress* progress) = 0;
    virtual IRecoveryFilter* GetRecoveryFilter() = 0;
};

// A new builder, or null.
IDirecotryTreeBuilder* CreateDirectoryTreeBuilder();
