// What the analysers of one signature search share, made new at each
// search's start: the largest carved file it was given, the walk limits as
// multiples of it, the candidates of each family and the file each family
// sized last (so that a walk stops where the next file of its family starts,
// and a candidate inside the file sized just before is a piece of it), the
// walk budget (all walks together read at most a small multiple of the
// device), the memories of the last archive and the last Ogg stream sized and
// of the last run of sectors walked to one ending in zeros. The analyser
// registry owns the one its analysers work for and the raw search fills it at
// `BeginSearch`; an analyser made on its own keeps one with the default limit
// and no budget. Scan thread only, like the analysers.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "carving/toolkit/LastCarvedFile.h"
#include "carving/toolkit/ZeroEndRun.h"
#include "engine/ScanSettings.h"

struct CarveLimits {
    // Bytes; a file sized by a walk keeps at most this much of it.
    std::int64_t largestFile = ScanSettings::kDefaultMaxCarvedFileSize;
    // Bytes of the device searched; 0 when not known, and then walks have
    // no common budget.
    std::int64_t deviceBytes = 0;
};

class CarveSession {
public:
    // All walks of a search together read at most this many times the
    // device's bytes, the first window of each walk not counted.
    static constexpr std::uint64_t kWalkBudgetTimes = 4;
    // The sectors at a walk's start it reads without charge: one window
    // block and the sector after it.
    static constexpr std::int64_t kFreeWalkSectors = 129;

    CarveSession() = default;
    explicit CarveSession(CarveLimits limits) : limits_(limits) {}
    CarveSession(const CarveSession&) = delete;
    CarveSession& operator=(const CarveSession&) = delete;

    // A new search with these limits: nothing sized before is remembered.
    void Begin(CarveLimits limits);

    // `times` the largest carved file (0 when that is not positive; the
    // product stops at the largest 64-bit number).
    std::uint64_t CarveLimit(std::uint64_t times = 1) const;
    // A size found by walking a file, cut at the largest carved file.
    std::int64_t CutWalkedSize(std::int64_t bytes) const;

    // A file of `family` may start at `sector` (a sector the raw search saw
    // an analyser of the family take). Noting one twice changes nothing.
    void NoteCandidate(int family, std::int64_t sector);
    // The first candidate of `family` after `sector`, if one is known.
    std::optional<std::int64_t> NextCandidate(int family, std::int64_t sector) const;
    // The file `family` sized last.
    LastCarvedFile& LastOf(int family) { return families_[family].last; }

    // Bytes walks may still read; the largest 64-bit number without a budget.
    std::uint64_t WalkBudgetLeft() const;
    void ChargeWalk(std::uint64_t bytes);
    // The file at `startSector` is not known whole: its walk was cut by the
    // budget or by sectors that did not read, or ended in such sectors.
    void NoteCut(std::int64_t startSector) { cut_.insert(startSector); }
    bool WasCut(std::int64_t startSector) const { return cut_.contains(startSector); }
    // The walk of the file at `startSector` passed sectors inside it that did
    // not read and went on to its end: its length stands, and what it lacks
    // is those sectors, as long as they do not read (a later read may
    // deliver them).
    void NotePassed(std::int64_t startSector) { passed_.insert(startSector); }
    bool WasPassed(std::int64_t startSector) const { return passed_.contains(startSector); }
    // The length of the file at `startSector` is only what its header
    // claims: its structure does not bear it out to that end (its chunks do
    // not chain there, or its data cannot be walked). It ends where the next
    // file found by its content starts, and is not known whole.
    void NoteClaimOnly(std::int64_t startSector) { claimOnly_.insert(startSector); }
    // The last start of such a file before `sector`, if there is one.
    std::optional<std::int64_t> ClaimOnlyBefore(std::int64_t sector) const;

    LastCarvedFile& LastArchive() { return lastArchive_; }
    LastCarvedFile& LastStream() { return lastStream_; }
    ZeroEndRun& LastZeroEndRun() { return lastZeroEndRun_; }

private:
    struct Family {
        std::vector<std::int64_t> starts;  // ascending
        LastCarvedFile last;
    };

    CarveLimits limits_;
    std::unordered_map<int, Family> families_;
    std::uint64_t walked_ = 0;  // bytes charged to the budget
    std::unordered_set<std::int64_t> cut_;
    std::unordered_set<std::int64_t> passed_;
    std::set<std::int64_t> claimOnly_;  // ascending
    LastCarvedFile lastArchive_;  // ZIP
    LastCarvedFile lastStream_;   // Ogg
    ZeroEndRun lastZeroEndRun_;   // gzip
};
