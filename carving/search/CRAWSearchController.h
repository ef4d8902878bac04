// The signature search of the deep scan: every sector of every batch is
// offered to the analyser registry (first the magic map by the sector's
// first bytes, then the slow-path analysers in order); each hit becomes a
// carved-file record in the deep scan's store. Files whose header gives no
// length are sized at the end of their block, oldest first, through the deep
// scan's device, which serves the block, its look-ahead and the queued blocks
// from memory: their size comes from what the scan read, so a disk that
// stops answering later, or a stop, does not lose them. A stop ends no walk:
// once it came, their device refuses every read past the blocks the scan
// holds, so they read nothing more from the disk. Records left unsized are
// sized by the carved-file tree. Finds no partitions
// and builds no tree: it has only the block-evidence part of a deep search.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "carving/analysers/IRawFileAnalyser.h"
#include "carving/toolkit/StopCheckedDevice.h"
#include "engine/search/IFileSystemSearchController.h"
#include "engine/search/ScanContext.h"

class CRawFileInfo;
class RawAnalyserRegistry;

class CRAWSearchController final : public ICompleteFileSystemSearchController {
public:
    CRAWSearchController();
    // A registry of the caller's (tests); the process-wide one otherwise.
    explicit CRAWSearchController(RawAnalyserRegistry& registry);
    ~CRAWSearchController() override = default;

    // The device the analysers read and the carved-file store.
    void Attach(const DeepSearchSetup& setup) override;
    // Takes the selected types, the limits and the stop flag from the context.
    void BeginSearch(const ScanContext& context) override;
    void EndSearch() override;
    void AnalyzeBlock(const DeepBlock& block) override;
    SearchKind GetFileSystemKind() override { return SearchKind::kSignature; }

    // Records of the block waiting to be sized, oldest first (for tests).
    std::size_t PendingCount() const { return pending_.size(); }

private:
    // Whether an analyser takes the sector; the record gets its start, type
    // and analyser.
    IRawFileAnalyser* MatchSector(SectorView sector, CRawFileInfo* record);
    void DrainPending(std::int64_t lastSector);
    // A candidate of `family` (whose walks end at the next candidate) at
    // `sector`: the file of the family walked last, before the candidate was
    // known, ends there.
    void EndWalkedFileAt(int family, std::int64_t sector);

    RawAnalyserRegistry& registry_;
    ScanContextHold context_;
    IStorageDevice* device_ = nullptr;
    CRawFileStore* store_ = nullptr;
    // The device the analysers size pending records through: the deep
    // scan's device behind the scan's stop flag.
    StopCheckedDevice analysed_{nullptr, context_.Get()};
    std::deque<CRawFileInfo*> pending_;  // owned by the store
    // Per family, the file walked last (owned by the store).
    std::unordered_map<int, CRawFileInfo*> lastWalked_;
};

// A new signature search (owned by the caller).
std::unique_ptr<ICompleteFileSystemSearchController> CreateRAWSearchController();
