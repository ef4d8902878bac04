/*
 * Builds the three collections from the tables, ties their analysers to one shared session and
 * replaces the active list or magic map on demand. A rebuild destroys the old instances, so raw
 * pointers taken from that collection, such as those in SlowPathGates, must be fetched again
 * afterwards.
 */
#include "carving/registry/RawAnalyserRegistry.h"

#include "carving/analysers/scripts/CustomFileAnalyser.h"
#include "carving/registry/AnalyserTables.h"

namespace {
constexpr int kLastFixedTypeId = 115;
}

RawAnalyserRegistry& RawAnalyserRegistry::GetInstance() {
    static RawAnalyserRegistry registry;
    return registry;
}

RawAnalyserRegistry::RawAnalyserRegistry() : RawAnalyserRegistry(MagicRows(), SlowPathRows(), AllAnalyserMakers()) {
    // Set after the delegated constructor has run, so the user signatures first enter the active
    // list at a RebuildActiveList.
    userSignatures_ = &MakeUserSignatureSearch;
}

RawAnalyserRegistry::RawAnalyserRegistry(std::span<const MagicRow> magic, std::span<const SlowPathRow> slowPath,
                                         std::span<const AnalyserMaker> all)
    : magicRows_(magic), slowPathRows_(slowPath) {
    // Until the first RebuildActiveList the active list holds the full set of analysers, not just
    // the slow-path ones.
    BuildAllAnalyserList(active_, all);
    BuildAllAnalyserList(all_, all);
    BuildMagicAnalyserMap(magic_, magic);
    JoinAll();
}

// Analysers made by a later rebuild join the session but get no BeginSearch until the next call
// here.
void RawAnalyserRegistry::BeginSearch(CarveLimits limits) {
    session_.Begin(limits);
    for (const auto& a : active_) a->BeginSearch();
    for (const auto& a : all_) a->BeginSearch();
    for (const auto& [key, a] : magic_.Entries()) a->BeginSearch();
}

void RawAnalyserRegistry::JoinAll() {
    for (const auto& a : active_) a->JoinSession(session_);
    for (const auto& a : all_) a->JoinSession(session_);
    for (const auto& [key, a] : magic_.Entries()) a->JoinSession(session_);
}

void RawAnalyserRegistry::RebuildActiveList(const std::vector<int>* typeIds) {
    active_.clear();
    FillAnalyserListByFilter(active_, typeIds, slowPathRows_);
    if (userSignatures_)
        if (auto user = userSignatures_()) active_.push_back(std::move(user));
    JoinAll();
}

void RawAnalyserRegistry::RebuildMagicMap() {
    magic_.Clear();
    BuildMagicAnalyserMap(magic_, magicRows_);
    JoinAll();
}

// Only the low 16 bits count: 65569 (0x10021) finds the same analyser as 33.
IRawFileAnalyser* RawAnalyserRegistry::FindInAll(int analyserType) const {
    // -1 (and its 16-bit form) is no type of its own: it finds nothing.
    if ((analyserType & 0xFFFF) == 0xFFFF) return nullptr;
    for (const auto& a : all_)
        if ((a->GetTypeId() & 0xFFFF) == (analyserType & 0xFFFF)) return a.get();
    return nullptr;
}

void CreateAnalyserById(int typeId, AnalyserList& list, std::span<const SlowPathRow> rows) {
    for (const SlowPathRow& row : rows)
        if (row.typeId == typeId) list.push_back(row.make());
}

void FillAnalyserListByFilter(AnalyserList& list, const std::vector<int>* typeIds,
                              std::span<const SlowPathRow> rows) {
    // Ids without a row add nothing, so a filter of such ids leaves the list as it was and does
    // not fall back to the full range. A repeated id adds further instances.
    if (typeIds && !typeIds->empty()) {
        for (const int id : *typeIds) CreateAnalyserById(id, list, rows);
        return;
    }
    for (int id = 1; id <= kLastFixedTypeId; ++id) CreateAnalyserById(id, list, rows);
}

void BuildAllAnalyserList(AnalyserList& list, std::span<const AnalyserMaker> makers) {
    for (const AnalyserMaker make : makers) list.push_back(make());
}

void BuildMagicAnalyserMap(MagicDispatch& map, std::span<const MagicRow> rows) {
    for (const MagicRow& row : rows) map.Insert(row.key, row.make());
}
