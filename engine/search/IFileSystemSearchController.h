// The interfaces through which the recovery controllers drive the searches
// of each file system: a quick search reads one intact file system, a deep
// search sees every sector of a device once and rebuilds lost partitions.
// Both report found nodes to a tree builder and describe what they searched
// as CSearchedPartitionInfo objects that they own (see that header for the
// ownership rule).
#pragma once

#include <cstdint>
#include <vector>

#include "storage/volumes/FileSystemKinds.h"

class CFileNode;
class CRawFileStore;
class CSearchedPartitionInfo;
class IDirectoryTreeBuilder;
class IProgress;
class IRSData;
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
};

class ICompleteFileSystemSearchController : public IFileSystemSearchController {
public:
    // The device to read (the deep scan's cache device; borrowed).
    virtual void SetDevice(IStorageDevice* device) = 0;
    // Number of sectors per AnalyzeSectors call.
    virtual void SetBatchSectors(int sectors) = 0;
    // Prepares buffers and detectors; may add root nodes to the builder. The
    // scan's context (limits, switches, stop flag, progress sink, carving
    // services) is borrowed and outlives the search.
    virtual void BeginSearch(const ScanContext& context) = 0;
    // After the last block: finishes and filters the candidates.
    virtual void EndSearch() {}
    // Examines [first, first + count), just loaded into the cache device.
    virtual int AnalyzeSectors(std::int64_t first, std::int64_t count) = 0;
    // The store of carved files (borrowed).
    virtual void SetRawFileStore(CRawFileStore* store) = 0;
    // Builds the folder tree of the one chosen partition in the vector.
    virtual void BuildPartitionTree(std::vector<CSearchedPartitionInfo*>& partitions) = 0;
    // Adds the carved files lying in free clusters of that partition.
    virtual void AddLostFiles(std::vector<CSearchedPartitionInfo*>& partitions) = 0;
    // A search-specific query about a found file of the partition.
    virtual int QueryFile(CFileNode* node, CSearchedPartitionInfo* partition) = 0;
    // Makes the file's run list readable before its content is read.
    virtual int ResolveFileDataRuns(CFileNode* node, CSearchedPartitionInfo* partition) = 0;
    virtual int SaveSearchState(IRSData* stream) = 0;
    virtual int LoadSearchState(IRSData* stream) = 0;
    virtual SearchKind GetFileSystemKind() = 0;
    // The default ignores the sink (a deep search finds the scan's sink in
    // its context).
    virtual void SetProgress(IProgress*) {}
};
