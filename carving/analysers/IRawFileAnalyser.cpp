#include "carving/analysers/IRawFileAnalyser.h"

#include "carving/toolkit/BoundedWalkDevice.h"
#include "engine/search/CRawFileInfo.h"

int IRawFileAnalyser::Analyse(CRawFileInfo*, IStorageDevice*) { return 1; }

void IRawFileAnalyser::GetCodeAndText(int* code, std::string& text) {
    if (code) *code = -1;
    text.clear();
}

void IRawFileAnalyser::GetTwoValues(std::int64_t* first, std::int64_t* second) {
    if (first) *first = 0;
    if (second) *second = 0;
}

bool SizeByWalk(IRawFileAnalyser& analyser, CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return false;
    CarveSession& session = analyser.Session();
    const int family = analyser.Family();
    const FamilyRule rule = family >= 0 ? analyser.Rule() : FamilyRule::kOwn;
    const std::int64_t start = record->GetStartSector();
    if (rule == FamilyRule::kPiecesOfOne && session.LastOf(family).Holds(device, start)) {
        record->SetSize(0);
        return true;
    }
    std::optional<std::int64_t> next;
    if (rule == FamilyRule::kEndsTheWalk) next = session.NextCandidate(family, start);
    BoundedWalkDevice bounded(device, start, next, session);
    bool walked = true;
    try {
        analyser.Analyse(record, device ? &bounded : nullptr);
    } catch (...) {
        walked = false;
    }
    if (bounded.Cut()) session.NoteCut(start);
    // Nothing of the file lies past the next file of its family.
    if (next && *next > start && device) {
        const std::int64_t room = (*next - start) * static_cast<std::int64_t>(device->GetSectorSize());
        if (record->GetSize() > room) record->SetSize(room);
    }
    if (rule == FamilyRule::kPiecesOfOne)
        session.LastOf(family).Remember(device, start, static_cast<std::uint64_t>(record->GetSize()));
    record->SetSize(session.CutWalkedSize(record->GetSize()));
    return walked;
}
