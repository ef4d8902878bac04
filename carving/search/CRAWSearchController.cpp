#include "carving/search/CRAWSearchController.h"

#include <memory>

#include "carving/registry/RawAnalyserRegistry.h"
#include "engine/search/CRawFileInfo.h"
#include "engine/search/CRawFileStore.h"
#include "storage/IStorageDevice.h"

namespace {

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

void CRAWSearchController::BeginSearch(const ScanContext& context) {
    context_.Use(context);
    analysed_.SetContext(context);
    registry_.RebuildActiveList(&context.switches.selectedTypeIds);
    registry_.RebuildMagicMap();
    const std::uint32_t sectorSize = device_ ? device_->GetSectorSize() : 512;
    window_.Attach(device_, 0, sectorSize, batchSectors_, kWindowBatches);
    batch_.assign(static_cast<std::size_t>(std::max(batchSectors_, 0)) * sectorSize, 0);
    pending_.clear();
}

void CRAWSearchController::EndSearch() {
    pending_.clear();  // left unsized: the carved-file tree sizes them
    batch_.clear();
    batch_.shrink_to_fit();
}

IRawFileAnalyser* CRAWSearchController::MatchSector(SectorView sector, CRawFileInfo* record, bool& stopped) {
    if (IRawFileAnalyser* keyed = registry_.GetMagicMap().Find(sector))
        if (GuardedMatch(*keyed, sector, record)) return keyed;
    for (const auto& analyser : registry_.GetAnalyserList(false)) {
        if (context_->IsStopped()) {
            stopped = true;
            return nullptr;
        }
        if (GuardedMatch(*analyser, sector, record)) return analyser.get();
    }
    return nullptr;
}

int CRAWSearchController::AnalyzeSectors(std::int64_t first, std::int64_t count) {
    if (registry_.GetAnalyserList(false).empty() || registry_.GetMagicMap().Empty()) return 1;
    if (!device_ || !store_ || count <= 0 || count > batchSectors_) return 1;
    const std::size_t sectorSize = device_->GetSectorSize();
    if (!device_->ReadSectors(batch_.data(), first, count)) return 1;
    // The sectors of the batch behind a candidate are part of its view.
    const std::size_t loaded = static_cast<std::size_t>(count) * sectorSize;
    std::unique_ptr<CRawFileInfo> record;
    bool stopped = false;
    for (std::int64_t i = 0; i < count; ++i) {
        const SectorView sector(batch_.data() + static_cast<std::size_t>(i) * sectorSize,
                                loaded - static_cast<std::size_t>(i) * sectorSize);
        if (!context_->GoOn()) {
            stopped = true;
            break;
        }
        if (FirstFourZero(sector)) continue;
        if (!record) record = std::make_unique<CRawFileInfo>();
        IRawFileAnalyser* hit = MatchSector(sector, record.get(), stopped);
        if (hit) {
            record->SetStartSector(first + i);
            record->SetAnalyser(hit);
            record->SetAnalyserType(hit->GetTypeId());
            record->SetSize(record->GetSize());  // a header's size is capped like any other
            CRawFileInfo* kept = record.release();
            // At the store's limit the record goes; the scan reports it.
            if (store_->Add(kept) && kept->GetSize() == 0) pending_.push_back(kept);
        }
        if (stopped) break;
    }
    if (!stopped && window_.IsFull()) DrainPending(first + count - 1);
    window_.AppendBatch(batch_.data(), first);
    return 1;
}

void CRAWSearchController::DrainPending(std::int64_t lastSector) {
    while (!pending_.empty()) {
        if (!context_->GoOn()) return;
        CRawFileInfo* record = pending_.front();
        if (record->GetStartSector() > lastSector) return;
        pending_.pop_front();
        IRawFileAnalyser* analyser = record->GetAnalyser();
        if (!analyser) continue;
        try {
            analyser->Analyse(record, &analysed_);
            record->SetSize(record->GetSize());
        } catch (...) {
            // the record stays as it was
        }
    }
}

ICompleteFileSystemSearchController* CreateRAWSearchController() { return new CRAWSearchController(); }
