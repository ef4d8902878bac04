#include "carving/search/CRAWSearchController.h"

#include <memory>

#include "carving/registry/RawAnalyserRegistry.h"
#include "engine/search/DeepBlock.h"
#include "engine/search/CRawFileInfo.h"
#include "engine/search/CRawFileStore.h"
#include "storage/IStorageDevice.h"

namespace {

// Pauses are looked at once per this many sectors of a block: a look takes
// locks, a sector without a hit costs far less. A stop does not cut a block:
// its bytes are in memory and matching them reads nothing, so every file
// whose first sector the scan read before the stop is found.
constexpr std::int64_t kSectorsPerCheck = 64;

bool FirstFourZero(SectorView s) { return s.size() >= 4 && s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] == 0; }

int GuardedMatch(IRawFileAnalyser& analyser, SectorView sector, CRawFileInfo* record) {
    try {
        return analyser.Match(sector, record);
    } catch (...) {
        return 0;
    }
}

}  // namespace

CRAWSearchController::CRAWSearchController() : CRAWSearchController(RawAnalyserRegistry::GetInstance()) {}

CRAWSearchController::CRAWSearchController(RawAnalyserRegistry& registry) : registry_(registry) {}

void CRAWSearchController::Attach(const DeepSearchSetup& setup) {
    device_ = setup.device;
    store_ = setup.store;
    analysed_.SetDevice(device_);
}

void CRAWSearchController::BeginSearch(const ScanContext& context) {
    context_.Use(context);
    analysed_.SetContext(context);
    registry_.RebuildActiveList(&context.switches.selectedTypeIds);
    registry_.RebuildMagicMap();
    const std::int64_t deviceBytes = device_ ? device_->GetSectorCount() * device_->GetSectorSize() : 0;
    registry_.BeginSearch(CarveLimits{context.limits.maxCarvedFileSize, deviceBytes});
    pending_.clear();
    lastWalked_.clear();
}

void CRAWSearchController::EndSearch() {
    pending_.clear();  // left unsized: the carved-file tree sizes them
    lastWalked_.clear();
}

IRawFileAnalyser* CRAWSearchController::MatchSector(SectorView sector, CRawFileInfo* record) {
    if (IRawFileAnalyser* keyed = registry_.GetMagicMap().Find(sector))
        if (GuardedMatch(*keyed, sector, record)) return keyed;
    for (const auto& analyser : registry_.GetAnalyserList(false))
        if (GuardedMatch(*analyser, sector, record)) return analyser.get();
    return nullptr;
}

void CRAWSearchController::AnalyzeBlock(const DeepBlock& block) {
    if (registry_.GetAnalyserList(false).empty() || registry_.GetMagicMap().Empty()) return;
    const std::int64_t first = block.First();
    const std::int64_t count = block.Count();
    if (!device_ || !store_ || count <= 0) return;
    std::unique_ptr<CRawFileInfo> record;
    bool stopped = false;
    for (std::int64_t i = 0; i < count; ++i) {
        // The sectors of the block behind a candidate are part of its view.
        const SectorView sector = block.ToEnd(first + i);
        // A pause waits here; a stop ends nothing of a block in memory.
        if (i % kSectorsPerCheck == 0 && !stopped) stopped = !context_->GoOn();
        if (FirstFourZero(sector)) continue;
        if (!record) record = std::make_unique<CRawFileInfo>();
        IRawFileAnalyser* hit = MatchSector(sector, record.get());
        if (hit) {
            record->SetStartSector(first + i);
            record->SetAnalyser(hit);
            record->SetAnalyserType(hit->GetTypeId());
            // Walks of its family stop here, kept in the store or not; a
            // file walked before this candidate was found ends here too.
            if (hit->Family() >= 0) {
                registry_.Session().NoteCandidate(hit->Family(), first + i);
                if (hit->Rule() == FamilyRule::kEndsTheWalk) EndWalkedFileAt(hit->Family(), first + i);
            }
            // At the store's limit the record goes; the scan reports it.
            CRawFileInfo* kept = store_->Add(std::move(record));
            if (kept && kept->GetSize() == 0) pending_.push_back(kept);
        }
    }
    DrainPending(first + count - 1);
}

void CRAWSearchController::DrainPending(std::int64_t lastSector) {
    while (!pending_.empty()) {
        // A pause waits here. After a stop the walks go on over what the
        // scan holds in memory: their device refuses every read past the end
        // the scan reached, so they read nothing more from the disk, and
        // the files are sized from the sectors read, not later from a disk
        // that may have gone.
        context_->GoOn();
        CRawFileInfo* record = pending_.front();
        if (record->GetStartSector() > lastSector) return;
        pending_.pop_front();
        IRawFileAnalyser* analyser = record->GetAnalyser();
        if (!analyser) continue;
        SizeByWalk(*analyser, record, &analysed_);
        if (analyser->Family() >= 0 && analyser->Rule() == FamilyRule::kEndsTheWalk && record->GetSize() > 0)
            lastWalked_[analyser->Family()] = record;
    }
}

void CRAWSearchController::EndWalkedFileAt(int family, std::int64_t sector) {
    const auto last = lastWalked_.find(family);
    if (last == lastWalked_.end() || last->second->GetStartSector() >= sector) return;
    CRawFileInfo* file = last->second;
    const std::int64_t sectorSize = device_->GetSectorSize() ? device_->GetSectorSize() : 512;
    const std::int64_t room = (sector - file->GetStartSector()) * sectorSize;
    if (file->GetSize() > room) file->SetSize(room);
}

std::unique_ptr<ICompleteFileSystemSearchController> CreateRAWSearchController() {
    return std::make_unique<CRAWSearchController>();
}
