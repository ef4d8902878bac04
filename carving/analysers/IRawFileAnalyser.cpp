#include "carving/analysers/IRawFileAnalyser.h"

#include <algorithm>
#include <optional>

#include "carving/toolkit/BoundedWalkDevice.h"
#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/CarveSession.h"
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

bool IRawFileAnalyser::KeepCutAtEnd(CRawFileInfo* record, IStorageDevice* device, std::uint64_t needed) {
    if (!record) return false;
    const std::optional<std::uint64_t> end = BytesToDeviceEnd(device, record->GetStartSector());
    if (!end || *end == 0 || needed < *end) return false;
    record->SetSize(static_cast<std::int64_t>(std::min<std::uint64_t>(*end, INT64_MAX)));
    Session().NoteCut(record->GetStartSector());
    return true;
}

namespace {

// A file that reaches the unreadable area that ended its walk is cut there
// and not known whole, also when its analyser gave up there: it is not
// dropped for the damage.
void CutAtDamage(const BoundedWalkDevice& walk, CarveSession& session, bool sized, CRawFileInfo* record,
                 std::int64_t sectorSize) {
    const std::int64_t start = record->GetStartSector();
    const std::optional<std::int64_t> end = walk.DamageEnd();
    if (!end || *end <= start) return;
    const std::int64_t room = (*end - start) * sectorSize;
    if (record->GetSize() >= room || (!sized && record->GetSize() <= 0)) {
        record->SetSize(room);
        session.NoteCut(start);
    }
}

// Notes a file that holds sectors its walk passed because they did not read:
// passed when the walk went on past them to the file's end (its length
// stands; those sectors are what it lacks while they do not read), cut when
// they reach its last sector (the walk may have ended in them).
void NotePassedSectors(const BoundedWalkDevice& walk, const CRawFileInfo& record, std::int64_t sectorSize,
                       CarveSession& session) {
    const std::int64_t start = record.GetStartSector();
    const std::int64_t size = std::max<std::int64_t>(record.GetSize(), 0);
    const std::int64_t end = start + size / sectorSize + (size % sectorSize != 0);
    bool holds = false, atEnd = false;
    for (const SectorSpan& span : walk.Passed()) {
        if (span.first >= end || span.end <= start) continue;
        holds = true;
        atEnd = atEnd || span.end >= end;
    }
    if (atEnd)
        session.NoteCut(start);
    else if (holds)
        session.NotePassed(start);
}

}  // namespace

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
    int sized = 0;
    try {
        sized = analyser.Analyse(record, device ? &bounded : nullptr);
    } catch (...) {
        walked = false;
    }
    if (bounded.BudgetCut()) session.NoteCut(start);
    const std::int64_t sectorSize = device && device->GetSectorSize() ? device->GetSectorSize() : 512;
    if (walked && device) CutAtDamage(bounded, session, sized != 0, record, sectorSize);
    // A file its walk sized past the device's end is not known whole: the
    // bytes past the end are not on this device (the carved-file tree lists
    // it up to the end).
    if (const auto room = BytesToDeviceEnd(device, start); walked && room && *room > 0 && record->GetSize() > 0 &&
                                                            static_cast<std::uint64_t>(record->GetSize()) > *room)
        session.NoteCut(start);
    // Nothing of the file lies past the next file of its family.
    if (next && *next > start && device) {
        const std::int64_t room = (*next - start) * sectorSize;
        if (record->GetSize() > room) record->SetSize(room);
    }
    if (rule == FamilyRule::kPiecesOfOne)
        session.LastOf(family).Remember(device, start, static_cast<std::uint64_t>(record->GetSize()));
    record->SetSize(session.CutWalkedSize(record->GetSize()));
    if (walked) NotePassedSectors(bounded, *record, sectorSize, session);
    return walked;
}
