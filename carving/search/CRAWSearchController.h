// The signature search of the deep scan: every sector of every batch is
// offered to the analyser registry (first the magic map by the sector's
// first bytes, then the slow-path analysers in order); each hit becomes a
// carved-file record in the deep scan's store. Files whose header gives no
// length wait until the read-ahead window holds twenty batches and are then
// sized from it, oldest first. Finds no partitions and builds no tree.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "carving/analysers/IRawFileAnalyser.h"
#include "carving/search/CBufferStorageDevice.h"
#include "carving/toolkit/StopCheckedDevice.h"
#include "engine/search/IFileSystemSearchController.h"
#include "engine/search/ScanContext.h"

class CRawFileInfo;
class RawAnalyserRegistry;

class CRAWSearchController final : public ICompleteFileSystemSearchController {
public:
    static constexpr int kWindowBatches = 20;

    CRAWSearchController();
    // A registry of the caller's (tests); the process-wide one otherwise.
    explicit CRAWSearchController(RawAnalyserRegistry& registry);
    ~CRAWSearchController() override = default;

    void SetTreeBuilder(IDirectoryTreeBuilder* builder) override { builder_ = builder; }
    int GetSearchedPartitions(std::vector<CSearchedPartitionInfo*>&) override { return 0; }
    void SetDevice(IStorageDevice* device) override { device_ = device; }
    void SetBatchSectors(int sectors) override { batchSectors_ = sectors; }
    // Takes the selected types and the stop flag from the context.
    void BeginSearch(const ScanContext& context) override;
    void EndSearch() override;
    int AnalyzeSectors(std::int64_t first, std::int64_t count) override;
    void SetRawFileStore(CRawFileStore* store) override { store_ = store; }
    void BuildPartitionTree(std::vector<CSearchedPartitionInfo*>&) override {}
    void AddLostFiles(std::vector<CSearchedPartitionInfo*>&) override {}
    int QueryFile(CFileNode*, CSearchedPartitionInfo*) override { return 1; }
    int ResolveFileDataRuns(CFileNode*, CSearchedPartitionInfo*) override { return 1; }
    int SaveSearchState(IRSData*) override { return 0; }
    int LoadSearchState(IRSData*) override { return 0; }
    SearchKind GetFileSystemKind() override { return SearchKind::kSignature; }

    // Records waiting to be sized, oldest first (for tests and the bench).
    std::size_t PendingCount() const { return pending_.size(); }
    const CBufferStorageDevice& Window() const { return window_; }

private:
    // Whether an analyser takes the sector; the record gets its start, type
    // and analyser. Stops on `stopped`.
    IRawFileAnalyser* MatchSector(SectorView sector, CRawFileInfo* record, bool& stopped);
    void DrainPending(std::int64_t lastSector);

    RawAnalyserRegistry& registry_;
    ScanContextHold context_;
    IStorageDevice* device_ = nullptr;
    int batchSectors_ = 0;
    CRawFileStore* store_ = nullptr;
    IDirectoryTreeBuilder* builder_ = nullptr;  // kept, not used
    CBufferStorageDevice window_;
    // The window as the analysers that size pending records read it.
    StopCheckedDevice analysed_{&window_, context_.Get()};
    std::deque<CRawFileInfo*> pending_;  // owned by the store
    std::vector<std::uint8_t> batch_;
};

// A new signature search (owned by the caller).
ICompleteFileSystemSearchController* CreateRAWSearchController();
