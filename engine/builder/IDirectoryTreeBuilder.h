// The builder to which every search of a scan reports what it finds: roots
// of file systems, nodes, candidate partitions and carved files. It links the
// nodes into trees, shows them live through the result sink and, at the end
// of a deep scan, keeps the trees of the partitions the evaluation chose.
// Nodes are handed over as owning pointers; a node the builder refuses comes
// back to the caller in the answer, so no caller deletes a node it gave away.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/CFileNode.h"
#include "platform/os/Released.h"
#include "storage/volumes/FileSystemKinds.h"

class CSearchedPartitionInfo;
class IDirectoryTree;
class IProgress;
class IRecoveryFilter;
class IStorageDevice;


// Modes given to Init.
enum BuilderMode : int { kBuilderQuick = 0, kBuilderComplete = 1 };

// AddNode's error when no tree exists for the kind.
inline constexpr int kErrorNoTreeForKind = 0x12A0014;

// The answer to a hand-over: taken (kept, or dropped by the builder's own
// rules such as the file-type filter), or refused, in which case the node
// comes back to the caller. Refusing a null node hands nothing back.
template <typename Ptr>
struct HandOver {
    bool taken = false;
    Ptr refused;

    explicit operator bool() const { return taken; }
    static HandOver Taken() { return {true, nullptr}; }
    static HandOver Refused(Ptr node) { return {false, std::move(node)}; }
};
using AddNodeResult = HandOver<FileNodePtr>;
using SetRootResult = HandOver<FileNodeTreePtr>;

class IDirectoryTreeBuilder {
public:
    virtual ~IDirectoryTreeBuilder() = default;

    // False unless sink, filter, root name and device are given.
    virtual bool Init(const char* rootName, IDirectoryTree* sink, IRecoveryFilter* filter, int completeMode,
                      IStorageDevice* device, int option) = 0;
    // The partition's tree adopts the root's subtree through the filter;
    // refused (handed back) when the partition has no tree.
    virtual SetRootResult SetPartitionRoot(FileNodeTreePtr root, CSearchedPartitionInfo* partition) = 0;
    // A file-system root announced by a search. A deep scan past BuildTree
    // takes it and drops it.
    virtual AddNodeResult AddRootNode(FileNodePtr root) = 0;
    // A node of a chosen partition's tree; refused when the partition has none.
    virtual AddNodeResult AddPartitionNode(FileNodePtr node, CSearchedPartitionInfo* partition) = 0;
    // A found node of a kind (TreeKind). Refused in deep mode when no tree
    // exists for the kind (*error = kErrorNoTreeForKind).
    virtual AddNodeResult AddNode(FileNodePtr node, TreeKind kind, int* error) = 0;
    // A carved file, into the partition's tree or, without one, the tree of
    // carved files; refused when the partition has no tree.
    virtual AddNodeResult AddFoundNode(FileNodePtr node, CSearchedPartitionInfo* partition) = 0;
    virtual bool AddCandidatePartition(CSearchedPartitionInfo* partition) = 0;
    // Appends the chosen candidates; the number appended.
    virtual int GetBestPartitions(std::vector<CSearchedPartitionInfo*>& partitions) = 0;
    virtual void BuildTree() = 0;
    virtual void PlaceLostNodes(CSearchedPartitionInfo* partition) = 0;
    virtual void Finish() = 0;
    virtual std::int64_t GetFileCount() = 0;
    virtual CFileNode* FindPartitionRoot(CSearchedPartitionInfo* partition) = 0;
    virtual bool IsStopped() = 0;
    virtual void SetStopped(bool stopped) = 0;
    // Deletes the builder.
    virtual void Release() = 0;
    virtual void SetProgress(IProgress* progress) = 0;
    virtual IRecoveryFilter* GetRecoveryFilter() = 0;
};

// The interface's earlier spelling, still found by searches for it.
using IDirecotryTreeBuilder = IDirectoryTreeBuilder;

// Owns a builder and gives it back through its Release.
using DirectoryTreeBuilderPtr = platform::ReleasedPtr<IDirectoryTreeBuilder>;

// A new builder, or null.
DirectoryTreeBuilderPtr CreateDirectoryTreeBuilder();
