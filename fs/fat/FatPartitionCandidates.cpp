/*
 * Collects the FAT partitions a device may hold while a scan reports boot sectors, directory
 * clusters and FAT copies, then drops those with too little evidence. A boot sector gives a full
 * layout and the two places where its FAT copies should start; a directory cluster gives only
 * guesses, one for each cluster size that fits. m_candidates owns the candidates by cluster base,
 * and m_fatPositions points into it. SetDevice has to come first, since its values bound every
 * layout, sightings have to come in rising sector order, and Finish closes the collection and sets
 * the scores.
 */
#include "fs/fat/FatPartitionCandidates.h"

#include "fs/fat/CFATDBR.h"
#include "fs/fat/CFATTables.h"

#include <algorithm>
#include <iterator>

namespace {

using Flags = CFATSearchedPartitionInfo;

// Cluster numbers a FAT of each type can describe, and the half-bytes one
// FAT entry takes.
struct FatTypeRange {
    std::uint64_t lowest;
    std::uint64_t highest;
    std::uint32_t halfBytes;
};

const FatTypeRange* RangeOf(std::int32_t type) {
    static constexpr FatTypeRange kRanges[] = {
        {1, 4084, 3},                 // FAT12
        {4085, 0xFFF3, 4},            // FAT16
        {0xFFF4, 0x0FFFFFF3, 8},      // FAT32
    };
    // The type itself is the index, so the rows above have to stay in the order of the type
    // constants.
    return type >= kFat12 && type <= kFat32 ? &kRanges[type] : nullptr;
}

// Sectors a FAT copy needs for `clusters` entries.
std::uint64_t FatSectorsFor(std::uint64_t clusters, std::uint32_t halfBytes, std::uint32_t sectorSize) {
    // Counting in half-bytes keeps FAT12's one and a half bytes per entry whole: 4084 clusters
    // take 12252 half-bytes, and at 1024 per 512-byte sector that rounds up to 12 sectors.
    const std::uint64_t bytesTimesTwo = clusters * halfBytes;
    const std::uint64_t perSector = 2ull * sectorSize;
    return (bytesTimesTwo + perSector - 1) / perSector;
}

// The FAT12/16 root directory a directory-only candidate assumes: 512 entries.
constexpr std::uint32_t kAssumedRootBytes = 16384;
constexpr std::uint32_t kClusterSizes[] = {1, 2, 4, 8, 16, 32, 64, 128};

}  // namespace

// Adds a weight for the FAT copies and one for the boot sectors, so scores run from 20 to 100. A
// FAT32 candidate with both copies but only its main boot sector gets 50 + 45 = 95. FAT12 and
// FAT16 have no backup boot sector, so their one boot sector earns the full 50.
std::int64_t FatEvidenceScore(std::int32_t fatType, std::uint32_t flags) {
    auto weigh = [flags](std::uint32_t one, std::uint32_t other) -> std::int64_t {
        const bool a = (flags & one) != 0, b = (flags & other) != 0;
        return a && b ? 50 : (a || b) ? 45 : 10;
    };
    const std::int64_t copies = weigh(Flags::kFirstCopy, Flags::kSecondCopy);
    const std::int64_t boot = fatType == kFat32 ? weigh(Flags::kFat32Boot, Flags::kFat32BackupBoot)
                              : (flags & (Flags::kFat12Boot | Flags::kFat16Boot)) != 0 ? 50
                                                                                        : 10;
    return copies + boot;
}

// A negative sector count becomes 0, which makes the range checks refuse every start and base; the
// fallback sector size keeps the divisions by it from dividing by zero.
void FatPartitionCandidates::SetDevice(std::int64_t sectorCount, std::uint32_t sectorSize) {
    m_deviceSectors = std::max<std::int64_t>(0, sectorCount);
    m_sectorSize = sectorSize ? sectorSize : 512;
}

// The bytes alone do not tell a main boot sector from a FAT32 backup, so a FAT32 one is tried as
// both and may leave two candidates with different starts. Finish later drops a reading that
// neither a FAT copy nor a directory cluster bore out.
bool FatPartitionCandidates::FromBootSector(std::int64_t sector, platform::Bytes bytes) {
    const CFATDBR view(bytes, m_sectorSize);
    if (!view.IsFAT()) return false;
    bool made = false;
    if (auto c = MakeFromBootSector(sector, view, false)) {
        Add(std::move(c), true);
        made = true;
    }
    if (view.GetFATType() == kFat32 && sector >= kBackupBootOffset) {
        if (auto b = MakeFromBootSector(sector - kBackupBootOffset, view, true)) {
            // When the main boot sector was already read, the backup describes the same base and
            // cluster size and only adds its flag; otherwise the candidate rests on the backup
            // alone.
            if (Candidate* held = Find(b->GetClusterBaseSector(), b->GetSectorsPerCluster()))
                held->AddFlags(Flags::kFat32BackupBoot);
            else
                Add(std::move(b), true);
            made = true;
        }
    }
    return made;
}

std::unique_ptr<FatPartitionCandidates::Candidate> FatPartitionCandidates::MakeFromBootSector(
    std::int64_t start, const CFATDBR& view, bool isBackup) const {
    const std::int32_t type = view.GetFATType();
    const FatTypeRange* range = RangeOf(type);
    if (!range || start < 0 || start >= m_deviceSectors) return nullptr;
    const std::uint64_t reserved = view.GetReservedSectorCount();
    const std::uint64_t fatSectors = view.GetSectorsPerFAT();
    const std::uint32_t spc = view.GetSectorsPerCluster();
    if (spc == 0) return nullptr;
    // A volume that claims to run past the device is cut at its end, and the cluster count and
    // type check below use the cut size.
    const std::int64_t total =
        std::min<std::int64_t>(view.GetTotalSectors(), m_deviceSectors - start);

    std::uint64_t rootLocation = 0;
    std::uint32_t flags = 0;
    // With 1 reserved sector, two FATs of 9 and 224 root entries (14 sectors), the data starts at
    // 1 + 18 + 14 = 33; a 2880-sector volume then has 2847 clusters of one sector, which is in the
    // FAT12 range.
    std::uint64_t fatsEnd = reserved + std::uint64_t{view.GetNumberOfFATs()} * fatSectors;
    if (type == kFat32) {
        rootLocation = view.GetRootCluster();
        flags = isBackup ? Flags::kFat32BackupBoot : Flags::kFat32Boot;
    } else {
        // For FAT12 and FAT16 the root location is the length of the root directory in sectors,
        // not a cluster number; the directory lies between the FATs and cluster 2, so it also
        // moves the cluster base.
        rootLocation = std::uint64_t{view.GetRootEntryCount()} * 32 / m_sectorSize;
        fatsEnd += rootLocation;
        if (!isBackup) flags = type == kFat12 ? Flags::kFat12Boot : Flags::kFat16Boot;
    }
    // Every term is at most 32 bits wide: no sum here can overflow.
    const std::int64_t data = total - static_cast<std::int64_t>(fatsEnd);
    if (data <= 0) return nullptr;
    const std::uint64_t clusters = static_cast<std::uint64_t>(data) / spc;
    if (clusters < range->lowest || clusters > range->highest) return nullptr;
    // The FAT has to be long enough for the clusters the layout gives; a longer one is accepted.
    if (FatSectorsFor(clusters, range->halfBytes, m_sectorSize) > fatSectors) return nullptr;
    if (type == kFat32 && rootLocation > clusters) return nullptr;

    auto c = std::make_unique<Candidate>(static_cast<std::int32_t>(m_sectorSize));
    c->SetType(TypeCodeOfFat(type));
    c->SetStartSector(start);
    c->SetClusterBaseSector(start + static_cast<std::int64_t>(fatsEnd));
    c->SetSectorsPerCluster(static_cast<std::int32_t>(spc));
    c->SetTotalSectors(total);
    c->SetReservedSectors(static_cast<std::uint16_t>(reserved));
    c->SetSectorsPerFAT(static_cast<std::uint32_t>(fatSectors));
    c->SetClusterCount(static_cast<std::uint32_t>(clusters));
    c->SetRootLocation(static_cast<std::uint32_t>(rootLocation));
    c->AddFlags(flags);
    c->SetMedia(MediaOfBootSector(view.GetMedia()));
    return c;
}

bool FatPartitionCandidates::TryFatType(std::int64_t base, std::uint32_t spc, std::int32_t type,
                                        FatTypeGuess& out) const {
    const FatTypeRange* range = RangeOf(type);
    if (!range || spc == 0 || base < 0 || base >= m_deviceSectors) return false;
    // The data area is assumed to run to the end of the device.
    const std::uint64_t clusters = static_cast<std::uint64_t>(m_deviceSectors - base) / spc;
    if (clusters < range->lowest || clusters > range->highest) return false;
    const std::uint64_t fatSectors = FatSectorsFor(clusters, range->halfBytes, m_sectorSize);
    // Two copies must fit in the room before the cluster base; when they do
    // not, the next (smaller) type may still fit.
    if (static_cast<std::uint64_t>(base) / 2 < fatSectors) return false;
    out = {type, static_cast<std::uint32_t>(clusters), static_cast<std::uint32_t>(fatSectors)};
    return true;
}

// The cluster count does not depend on the type and the three ranges do not overlap, so at most
// one type can fit a given base and cluster size. An empty guess means none did.
FatTypeGuess FatPartitionCandidates::GuessFatType(std::int64_t base, std::uint32_t spc) const {
    FatTypeGuess guess;
    for (std::int32_t type : {kFat32, kFat16, kFat12})
        if (TryFatType(base, spc, type, guess)) return guess;
    return {};
}

// Works backwards from a directory cluster that knows its own number. On a device of 1000000
// sectors of 512 bytes, cluster 5 at sector 2024 with 8 sectors per cluster puts the base at 2024
// - 3 * 8 = 2000. That leaves 124750 clusters, so FAT32 with 975 sectors per FAT, and the start is
// 2000 - 1950 - 1 = 49.
std::unique_ptr<FatPartitionCandidates::Candidate> FatPartitionCandidates::MakeFromDirectory(
    std::int64_t sector, std::uint32_t dotCluster, std::uint32_t spc) const {
    if (dotCluster < 2 || spc == 0 || sector < 0) return nullptr;
    const std::uint64_t offset = std::uint64_t{spc} * (dotCluster - 2);
    if (offset > static_cast<std::uint64_t>(sector)) return nullptr;
    const std::int64_t base = sector - static_cast<std::int64_t>(offset);
    const FatTypeGuess guess = GuessFatType(base, spc);
    if (guess.type == kNotFat) return nullptr;

    const std::int64_t fats = 2 * static_cast<std::int64_t>(guess.sectorsPerFat);
    // One reserved sector and two FAT copies are assumed, so the start is a guess while the base
    // follows from the cluster number.
    std::int64_t start = base - fats - 1;
    if (start < 0) return nullptr;
    std::int64_t rootSectors = 0;
    std::uint32_t rootLocation = 2;
    if (guess.type != kFat32) {
        // The assumed root directory shrinks to the room left, so the start cannot fall below 0.
        rootSectors = std::min<std::int64_t>(kAssumedRootBytes / m_sectorSize, start);
        start -= rootSectors;
        rootLocation = static_cast<std::uint32_t>(rootSectors);
    }
    auto c = std::make_unique<Candidate>(static_cast<std::int32_t>(m_sectorSize));
    c->SetType(TypeCodeOfFat(guess.type));
    c->SetStartSector(start);
    c->SetClusterBaseSector(base);
    c->SetSectorsPerCluster(static_cast<std::int32_t>(spc));
    c->SetTotalSectors(static_cast<std::int64_t>(guess.clusters) * spc + rootSectors + 1 + fats);
    c->SetReservedSectors(1);
    c->SetSectorsPerFAT(guess.sectorsPerFat);
    c->SetClusterCount(guess.clusters);
    c->SetRootLocation(rootLocation);
    c->AddFlags(Flags::kDirectoryCluster);
    return c;
}

// One directory cluster cannot tell the cluster size, so each size that fits gets its own
// candidate. A later cluster of the same volume agrees with the right one: cluster 5 at sector
// 2024 and cluster 10 at 2064 both give base 2000 at 8 sectors per cluster.
void FatPartitionCandidates::FromDirectoryCluster(std::int64_t sector, std::uint32_t dotCluster) {
    if (dotCluster < 2 || sector < 0) return;
    auto baseFor = [&](std::uint32_t spc, std::int64_t& base) {
        const std::uint64_t offset = std::uint64_t{spc} * (dotCluster - 2);
        if (offset > static_cast<std::uint64_t>(sector)) return false;
        base = sector - static_cast<std::int64_t>(offset);
        return true;
    };
    // All sizes are looked up before anything is added, and the first match, smallest size first,
    // takes the confirmation and ends the call, so a cluster that is already explained adds no new
    // guesses.
    for (std::uint32_t spc : kClusterSizes) {
        std::int64_t base = 0;
        if (!baseFor(spc, base)) continue;
        if (Candidate* held = Find(base, static_cast<std::int32_t>(spc))) {
            held->AddFlags(Flags::kDirectoryCluster);
            ++held->confirmationCount;
            return;
        }
    }
    // These go in without FAT positions, because their FAT places are only assumed.
    for (std::uint32_t spc : kClusterSizes)
        if (auto c = MakeFromDirectory(sector, dotCluster, spc)) Add(std::move(c), false);
}

// Marks each candidate that expects a FAT copy at this sector. The place alone sets the copy flag;
// the caller's evidence adds the loadable one. One sector can be the first copy of one candidate
// and the second of another, so both places are compared.
void FatPartitionCandidates::RecordFatCopy(std::int64_t sector, bool firstCopyEvidence, bool secondCopyEvidence) {
    const auto [from, to] = m_fatPositions.equal_range(sector);
    for (auto it = from; it != to; ++it) {
        Candidate& c = *it->second;
        const std::int64_t first = c.GetStartSector() + c.GetReservedSectors();
        if (sector == first) c.AddFlags(firstCopyEvidence ? Flags::kFirstCopy | Flags::kFirstCopyLoadable : Flags::kFirstCopy);
        if (sector == first + static_cast<std::int64_t>(c.GetSectorsPerFAT()))
            c.AddFlags(secondCopyEvidence ? Flags::kSecondCopy | Flags::kSecondCopyLoadable : Flags::kSecondCopy);
    }
    // Positions up to and including this sector are dropped. A copy reported later for a lower
    // sector would find nothing, and StartsExpectedFatCopy has to be asked about a sector before
    // it is recorded here.
    m_fatPositions.erase(m_fatPositions.begin(), m_fatPositions.upper_bound(sector));
}

bool FatPartitionCandidates::StartsExpectedFatCopy(std::int64_t sector, platform::Bytes bytes) const {
    const auto [from, to] = m_fatPositions.equal_range(sector);
    // The entry width depends on the type, so the bytes are tested against each candidate
    // expecting a copy here, and one match is enough.
    for (auto it = from; it != to; ++it)
        if (IsFatEntryZero(bytes, FatTypeOf(it->second->GetType()), kAnyFatMedia)) return true;
    return false;
}

FatPartitionCandidates::Candidate* FatPartitionCandidates::Find(std::int64_t clusterBase,
                                                                std::int32_t sectorsPerCluster) const {
    // Candidates with different cluster sizes can share a base: a directory in cluster 2 gives its
    // own sector as the base for every size. The size is therefore compared as well.
    const auto [from, to] = m_candidates.equal_range(clusterBase);
    for (auto it = from; it != to; ++it)
        if (it->second->GetSectorsPerCluster() == sectorsPerCluster) return it->second.get();
    return nullptr;
}

FatPartitionCandidates::Candidate* FatPartitionCandidates::Add(std::unique_ptr<Candidate> candidate,
                                                               bool withFatPositions) {
    // The plain pointer is taken before the move and stays good while the map holds the candidate,
    // since the candidate itself does not move.
    Candidate* c = candidate.get();
    c->SetSearchController(m_owner);
    if (withFatPositions && !m_finished) {
        const std::int64_t first = c->GetStartSector() + c->GetReservedSectors();
        m_fatPositions.emplace(first, c);
        m_fatPositions.emplace(first + static_cast<std::int64_t>(c->GetSectorsPerFAT()), c);
    }
    m_candidates.emplace(c->GetClusterBaseSector(), std::move(candidate));
    return c;
}

// A confirming directory cluster is enough to keep a candidate. Without one it needs both a boot
// sector and a FAT copy seen where that boot sector puts it.
bool FatPartitionCandidates::Unconfirmed(const Candidate& c) {
    if (c.confirmationCount != 0) return false;
    const std::uint32_t flags = c.GetFlags();
    const std::uint32_t boot = Flags::kFat12Boot | Flags::kFat16Boot | Flags::kFat32Boot | Flags::kFat32BackupBoot;
    if ((flags & boot) == 0) return true;
    return (flags & (Flags::kFirstCopy | Flags::kSecondCopy)) == 0;
}

// Runs once; later calls change nothing. Candidates dropped here are destroyed, so a pointer taken
// from All before this call may no longer be valid.
void FatPartitionCandidates::Finish() {
    if (m_finished) return;
    m_finished = true;
    // The positions point at candidates: they go before any candidate does.
    m_fatPositions.clear();
    std::erase_if(m_candidates, [](const auto& entry) { return Unconfirmed(*entry.second); });
    // Scored only now, when the flags from the whole scan are in.
    for (auto& [base, c] : m_candidates) c->evidenceScore = FatEvidenceScore(FatTypeOf(c->GetType()), c->GetFlags());
}

// The pointers are lent: the candidates still belong to this collection.
std::vector<FatPartitionCandidates::Candidate*> FatPartitionCandidates::All() const {
    std::vector<Candidate*> all;
    all.reserve(m_candidates.size());
    for (const auto& [base, c] : m_candidates) all.push_back(c.get());
    return all;
}
