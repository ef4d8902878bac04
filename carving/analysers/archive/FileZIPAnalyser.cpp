#include "carving/analysers/archive/FileZIPAnalyser.h"

#include <algorithm>
#include <climits>
#include <string>

#include "carving/analysers/archive/ZipEndRecord.h"
#include "carving/analysers/archive/ZipRecord.h"
#include "carving/analysers/archive/ZipSubType.h"
#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/LastCarvedFile.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"

namespace {

// The walk goes at most this many times the largest carved file.
constexpr std::uint64_t kWalkTimes = 20;

struct ZipWalk {
    std::uint64_t end = 0;  // where the last whole record ended
    int type = zip::kZip;
    bool nextArchive = false;  // another archive begins at the end
    bool closed = false;       // the end record was passed, with its comment
    bool pastEnd = false;      // a record ran past the device's end, or the device ended before the end record
    zip::OfficeParts office;   // the member names seen
};

// The member name of a local or central header, for the Office parts.
void NoteName(ZipWalk& walk, SectorView record) {
    if (auto name = ZipLocalName(record)) walk.office.Note(*name);
    else if ((name = ZipCentralName(record))) walk.office.Note(*name);
}

// Steps over the records (and a ZIP64 archive's end records after its
// central directory) from the first byte while they are valid and lie
// inside the device: a record whose length runs past the device's end, or a
// broken one, ends the walk before it. Every record length is at least 22, so
// the walk only moves forward. A record after the end record, or a local
// header after the central directory, begins another archive: the walk ends
// there, so an archive never takes in the one written after it.
ZipWalk WalkRecords(SectorWindow& window, SectorView first, bool office, std::uint64_t deviceEnd,
                    std::uint64_t limit) {
    ZipWalk walk;
    bool directory = false, ended = false;
    for (SectorView view = first; walk.end <= limit; view = window.GetSector(walk.end)) {
        if (view.empty() && walk.end >= deviceEnd) walk.pastEnd = !ended;
        // A ZIP64 archive's end record and its locator stand between the
        // central directory and the end record.
        const auto length64 = directory && !ended ? Zip64EndRecordExtent(window, walk.end) : std::nullopt;
        if (length64) {
            if (*length64 > deviceEnd - walk.end) {
                walk.pastEnd = true;
                break;
            }
            walk.end += *length64;
            continue;
        }
        // The test above may have moved the window.
        if (directory && !ended) view = window.GetSector(walk.end);
        if (view.empty() || !IsZipRecord(view)) break;
        const ZipRecordKind kind = ZipRecordKindOf(view);
        if (ended || (kind == ZipRecordKind::Local && directory)) {
            walk.nextArchive = true;
            break;
        }
        std::uint64_t length = 0;
        int type = walk.type;
        // Every step moves on, or the walk ends.
        if (!ParseZipRecord(view, length, office, type, nullptr) || length == 0) break;
        if (length > deviceEnd - walk.end) {
            walk.pastEnd = true;
            break;
        }
        NoteName(walk, view);
        walk.type = type;
        walk.end += length;
        ended = kind == ZipRecordKind::End;
        directory = directory || kind == ZipRecordKind::Central;
    }
    walk.closed = ended;
    return walk;
}

// The central directory of an archive whose walk stopped before it, read
// for the members' names (sub-type rules and Office parts); a broken header
// ends it. Every header is at least 46 bytes, so the read only moves on.
void WalkCentralDirectory(SectorWindow& window, const ZipEndRecord& end, bool office, ZipWalk& walk) {
    for (std::uint64_t at = end.directoryOffset; at < end.at;) {
        const SectorView view = window.GetSector(at);
        if (ZipRecordKindOf(view) != ZipRecordKind::Central) return;
        std::uint64_t length = 0;
        if (!ParseZipRecord(view, length, office, walk.type, nullptr)) return;
        NoteName(walk, view);
        at += length;
    }
}

// Whether the sector at the view's start begins another archive.
bool StartsArchive(SectorView sector) { return ZipRecordKindOf(sector) == ZipRecordKind::Local; }

// The size from where the walk ended: the walk's end when its sector ends in
// zeros, else whole sectors on while they do not end in zeros. The sector
// whose end is zero holds the archive's last bytes (those of an archive
// written with data descriptors, say), so it is counted whole. A sector that
// begins with a local header is another archive's start and ends the file.
std::uint64_t TailSize(SectorWindow& window, std::uint64_t end, std::uint64_t limit) {
    const std::uint32_t sectorSize = window.SectorSize();
    std::uint64_t sector = end / sectorSize * sectorSize;
    const SectorView last = window.GetSector(sector);
    const auto zeroEnd = SectorEndsInZeros(last, sectorSize, 4);
    if (!zeroEnd) return sector;
    if (*zeroEnd) return end;
    for (std::uint64_t extension = 0; sector <= limit && extension <= FileZIPAnalyser::kTailExtension;) {
        sector += sectorSize;
        extension += sectorSize;
        const SectorView view = window.GetSector(sector);
        const auto ends4 = SectorEndsInZeros(view, sectorSize, 4);
        if (!ends4 || StartsArchive(view)) break;
        if (*ends4 && SectorEndsInZeros(view, sectorSize, 16).value_or(true)) return sector + sectorSize;
    }
    return sector;
}

}  // namespace

int FileZIPAnalyser::Match(SectorView, CRawFileInfo* record) {
    if (record) record->SetTypeId(zip::kZip);
    return 1;
}

int FileZIPAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    office_ = 0;
    corel_ = 0;
    if (!record) return 0;
    // A local header inside the archive sized last is one of its members.
    if (Session().LastArchive().Holds(device, record->GetStartSector())) {
        record->SetSize(0);
        return 0;
    }
    SectorWindow window(device, record->GetStartSector());
    const SectorView first = window.GetSector(0);
    if (first.empty()) return 0;
    if (!IsZipRecord(first)) {
        record->SetSize(0);
        return 0;
    }
    std::string firstName;
    if (const auto name = ZipLocalName(first)) {
        firstName.assign(*name);
        office_ = zip::IsOfficeFirstName(firstName) ? 1 : 0;
        corel_ = zip::IsCorelFirstName(firstName) ? 1 : 0;
    }
    const std::uint64_t limit = Session().CarveLimit(kWalkTimes);
    const std::uint64_t deviceEnd = BytesToDeviceEnd(device, record->GetStartSector()).value_or(0);
    ZipWalk walk = WalkRecords(window, first, office_ != 0, deviceEnd, limit);
    std::uint64_t size = walk.end;
    if (!walk.closed && !walk.nextArchive) {
        // The walk stopped inside the archive (a member with a data
        // descriptor, a broken header): its end record, when found, says
        // where it ends; else the sectors after the walk's end decide.
        if (const auto end = endSearch_.Find(window, device, record->GetStartSector(), walk.end,
                                              std::min(limit, Session().CarveLimit()))) {
            WalkCentralDirectory(window, *end, office_ != 0, walk);
            size = std::min(end->at + end->length, deviceEnd);
            if (end->at + end->length > deviceEnd) Session().NoteCut(record->GetStartSector());
        } else {
            size = TailSize(window, walk.end, limit);
            // Cut by the device's end before its end record: not known whole.
            if (walk.pastEnd) Session().NoteCut(record->GetStartSector());
        }
    }
    walk.type = walk.office.TypeOr(walk.type);
    if (corel_ && !office_) walk.type = zip::kCdr;
    record->SetTypeId(walk.type);
    record->SetSize(static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX)));
    record->SetExtraText(firstName);
    Session().LastArchive().Remember(device, record->GetStartSector(), size);
    return 1;
}
