// Files the carved-file records of a deep scan as found-file nodes: a
// "More Lost Files" root (made with the first file, so a tree without carved
// files has none), one folder per file type below it and one node per
// carved file, named from its analyser's text and a running number. Records
// still unsized are sized here by their analyser of the all-analyser list;
// JPEG files inside an earlier JPEG that look like its thumbnail or a copy
// of it are left out; any other file inside the file its family listed last
// is a piece of it and left out, and so is a file that starts where two
// listed files lie already (only files that may be whole count: see Layers).
// A file whose length its header only claims ends where the next file found
// by its content starts. A file whose walk the search's budget cut, or
// that holds or reaches sectors its walk met unreadable, is listed as
// damaged. No size reaches past the device's last sector: every
// size is clipped there, whatever the analyser read from the header. A
// partition's tree takes only the records that start inside the partition.
// Lives for one AddRawFiles call, on the scan thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/CFileNode.h"
#include "engine/search/IIterator.h"
#include "engine/search/ScanContext.h"

class CRawFileInfo;
class CSearchedPartitionInfo;
class IDirectoryTreeBuilder;
class IIsClusterUsed;
class IStorageDevice;
class RawAnalyserRegistry;

class CLostFileTree {
public:
    static constexpr int kFirstFileId = 2001;
    static constexpr int kCounterCount = 2000;

    CLostFileTree();
    explicit CLostFileTree(RawAnalyserRegistry& registry);
    ~CLostFileTree();

    // The scan whose records are filed: its raw-search switch and its stop
    // flag, which ends an analyser's sizing (defaults before it is given).
    void SetScanContext(const ScanContext& context) { context_.Use(context); }

    // 1 when every record was handled; 0 when the raw search is off, the root
    // was refused or the builder refused a node (the rest is then left).
    int AddRawFiles(IStorageDevice* device, IIterator<CRawFileInfo*>* records, IDirectoryTreeBuilder* builder,
                    CSearchedPartitionInfo* partition, IIsClusterUsed* inUse);

    // "%s%03d.%s" with the extra text, or "Plenmoreth_%03d.%s" without one;
    // the type's counter as it is before this file. Cut to 254 bytes.
    std::string FormatFileName(int typeId, const std::string& extraText) const;

private:
    bool AddRoot(IDirectoryTreeBuilder* builder, CSearchedPartitionInfo* partition);
    // `cut`: its size was cut short of what its record says (listed damaged).
    bool AddFileNode(const CRawFileInfo& record, IDirectoryTreeBuilder* builder, CSearchedPartitionInfo* partition,
                     bool cut);
    // Sizes W from R: R's own size, or its analyser's Analyse (R is left
    // unsized). False when R is to be skipped.
    bool Size(CRawFileInfo& record, IStorageDevice* device, CRawFileInfo& work);
    // The family of the record's analyser; -1 for none.
    int FamilyOf(const CRawFileInfo& record) const;
    // Whether the file is cut short of what it is: its walk was cut, or it
    // is listed shorter than its header states.
    bool ListedCut(const CRawFileInfo& record) const;

    class Layers;

    RawAnalyserRegistry& registry_;
    ScanContextHold context_;
    std::map<int, CFileNode*> folders_;
    bool rootAdded_ = false;
    std::vector<int> counters_;
    std::int64_t nextId_ = kFirstFileId;
    std::unique_ptr<Layers> layers_;  // of the AddRawFiles running
};

// The maker the scan calls through its context's AddCarvedFileTree.
int AddCarvedFiles(const ScanContext& context, IStorageDevice* device, IIterator<CRawFileInfo*>* records, IDirectoryTreeBuilder* builder,
                   CSearchedPartitionInfo* partition, IIsClusterUsed* inUse);
