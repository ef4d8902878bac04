// The signature search of the deep scan: every sector of every batch is
// offered to the analyser registry (first the magic map by the sector's
// first bytes, then the slow-path analysers in order); each hit becomes a
// carved-file record in the deep scan's store. Files whose header gives no
// length are sized once twenty blocks have passed, oldest first, through the
// deep scan's device, which serves the block, its look-ahead and the queued
// blocks from memory (so a small device leaves them all to the carved-file
// tree, as it always did). Finds no partitions and builds no tree: it has
// only the block-evidence part of a deep search.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "carving/analysers/IRawFileAnalyser.h"
#include "engine/search/IFileSystemSearchController.h"

class CRawFileInfo;
class RawAnalyserRegistry;

class CRAWSearchController final : public ICompleteFileSystemSearchController {
public:
    // Blocks that pass before the first files without a length are sized.
    static constexpr int kWindowBatches = 20;

    CRAWSearchController();
    // A registry of the caller's (tests); the process-wide one otherwise.
    explicit CRAWSearchController(RawAnalyserRegistry& registry);
    ~CRAWSearchController() override;

    // The device the analysers read and the carved-file store.
    void Attach(const DeepSearchSetup& setup) override;
    void BeginSearch() override;
    void EndSearch() override;
    void AnalyzeBlock(const DeepBlock& block) override;
    int GetFileSystemKind() override { return kSearchKindSignature; }
    void SetProgress(IProgress* progress) override;

    // Records waiting to be sized, oldest first (for tests and the bench).
    std::size_t PendingCount() const { return pending_.size(); }
    // Blocks seen one after the other since the search began.
    std::int64_t BlocksInARow() const { return blocksInARow_; }

private:
    // Whether an analyser takes the sector; the record gets its start, type
    // and analyser. Stops on `stopped`.
    IRawFileAnalyser* MatchSector(SectorView sector, CRawFileInfo* record, bool& stopped);
    void DrainPending(std::int64_t lastSector);

    RawAnalyserRegistry& registry_;
    IStorageDevice* device_ = nullptr;
    CRawFileStore* store_ = nullptr;
    std::deque<CRawFileInfo*> pending_;  // owned by the store
    // The count of blocks that followed one another, and where the next
    // such block starts.
    std::int64_t blocksInARow_ = 0;
    std::int64_t nextFirst_ = 0;
};

// A new signature search (owned by the caller).
ICompleteFileSystemSearchController* CreateRAWSearchController();
