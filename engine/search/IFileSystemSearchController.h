// The interfaces through which the recovery controllers drive the searches
// of each file system: a quick search reads one intact file system, a deep
// search sees every sector of a device once and rebuilds lost partitions.
// Both report found nodes to a tree builder and describe what they searched
// as CSearchedPartitionInfo objects that they own (see that header for the
// ownership rule). A deep search has two parts: the block evidence every
// deep search gathers, and the partition rebuild of those that find
// partitions (the signature search has only the first).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/search/QuickRefusal.h"
#include "engine/search/UnreadFolders.h"
#include "storage/volumes/FileSystemKinds.h"

class CFileNode;
class CRawFileStore;
class DeepBlock;
class CSearchedPartitionInfo;
class IDirectoryTreeBuilder;
class IProgress;
class IStorageDevice;
struct ScanContext;

class IFileSystemSearchController {
public:
    virtual ~IFileSystemSearchController() = default;

    // Keeps the builder that receives the found nodes (borrowed).
    virtual void SetTreeBuilder(IDirectoryTreeBuilder* builder) = 0;
    // Appends the partitions searched or kept; the search keeps ownership.
    virtual int GetSearchedPartitions(std::vector<CSearchedPartitionInfo*>& partitions) = 0;
};

class IQuickFileSystemSearchController : public IFileSystemSearchController {
public:
    // Reads the file system on the device, adds every found node to the
    // builder, reports progress and honours pause and stop through the sink;
    // 0 on success, else an engine code.
    virtual int Search(IStorageDevice* device, IProgress* progress) = 0;
    // The scan's context (borrowed; outlives the search), given before
    // Search; the default ignores it.
    virtual void SetScanContext(const ScanContext&) {}
    // The file records of the volume that did not read during Search: their
    // files may be missing from what was found. 0 by default.
    virtual std::int64_t GetUnreadRecordCount() const { return 0; }
    // The deleted files found that could not be checked against the
    // volume's allocation map (it did not read, or leaves the volume). 0 by
    // default.
    virtual std::int64_t GetUncheckedFileCount() const { return 0; }

    // The folders whose records did not read, whole or in part, during
    // Search: the files they held may be missing from what was found.
    virtual UnreadFolders GetUnreadFolders() const { return {}; }
    // Why the last Search could not read the file system (kNone after one
    // that could, or when the search does not tell).
    virtual QuickRefusal Refusal() const { return QuickRefusal::kNone; }
};

// What a deep search is given before BeginSearch; all borrowed, living
// through the scan. A search takes what it uses.
struct DeepSearchSetup {
    IStorageDevice* device = nullptr;           // the deep scan's read-ahead device
    IDirectoryTreeBuilder* builder = nullptr;   // receives the nodes shown while the scan runs
    CRawFileStore* store = nullptr;             // the carved files
};

// The block-evidence part of a deep search, what every deep search does:
// it sees every block of the device once, in order, and gathers evidence.
class ICompleteFileSystemSearchController {
public:
    virtual ~ICompleteFileSystemSearchController() = default;

    virtual void Attach(const DeepSearchSetup& setup) = 0;
    // Prepares detectors; may add root nodes to the builder. The scan's
    // context (limits, switches, stop flag, progress sink, carving services)
    // is borrowed and outlives the search.
    virtual void BeginSearch(const ScanContext& context) = 0;
    // Examines one block. The block's bytes are valid only during the call.
    virtual void AnalyzeBlock(const DeepBlock& block) = 0;
    // After the last block: finishes and filters the candidates.
    virtual void EndSearch() {}
    virtual SearchKind GetFileSystemKind() = 0;
    // The default ignores the sink (a deep search finds the scan's sink in
    // its context).
    virtual void SetProgress(IProgress*) {}
};

// The partition-rebuild part of a deep search that finds partitions (NTFS,
// FAT, exFAT): its candidates, and after the scan the tree, the lost files
// and the run lists of the chosen ones.
class IPartitionRebuilder {
public:
    virtual ~IPartitionRebuilder() = default;

    // Appends the candidate partitions; the search keeps ownership.
    virtual int GetSearchedPartitions(std::vector<CSearchedPartitionInfo*>& partitions) = 0;
    // Builds the folder tree of the one chosen partition in the vector.
    virtual void BuildPartitionTree(std::vector<CSearchedPartitionInfo*>& partitions) = 0;
    // Adds the carved files lying in free clusters of that partition.
    virtual void AddLostFiles(std::vector<CSearchedPartitionInfo*>& partitions) = 0;
    // Makes the file's run list readable before its content is read.
    virtual int ResolveFileDataRuns(CFileNode* node, CSearchedPartitionInfo* partition) = 0;
    // The deleted files of the partition the last BuildPartitionTree built
    // that could not be checked against its allocation map (it did not
    // read, or leaves the volume). 0 by default.
    virtual std::int64_t GetUncheckedFileCount() const { return 0; }
};

// A deep search that finds and rebuilds partitions implements both parts.
class IPartitionDeepSearch : public ICompleteFileSystemSearchController, public IPartitionRebuilder {};
