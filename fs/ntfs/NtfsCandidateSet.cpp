/*
 * Keeps candidates in a multimap keyed by place and cluster size, folds new evidence into the
 * equal ones and prunes false starts. Both pruning passes first list the volumes that are firmly
 * placed, then erase other entries starting inside them. The list borrows pointers from the set,
 * which stay valid because a placed volume has the primary boot sector flag and both passes spare
 * entries with that flag.
 */
#include "fs/ntfs/NtfsCandidateSet.h"

#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstdint>
#include <vector>

CSearchedNTFSPartitionInfo* NtfsCandidateSet::Insert(std::unique_ptr<CSearchedNTFSPartitionInfo> candidate) {
    if (!candidate) return nullptr;
    CSearchedNTFSPartitionInfo* raw = candidate.get();
    // The raw pointer is taken before the move because `candidate` is empty afterwards; the object
    // itself keeps its address, so the pointer stays good until the entry is erased.
    candidates_.emplace(KeyOf(*raw), std::move(candidate));
    return raw;
}

void NtfsCandidateSet::ForEachEqual(const CSearchedNTFSPartitionInfo& like,
                                    const std::function<void(CSearchedNTFSPartitionInfo&)>& f) {
    // The range is walked live, so `f` may change flags and counters but must not erase entries or
    // alter the two key fields.
    auto [from, to] = candidates_.equal_range(KeyOf(like));
    for (auto it = from; it != to; ++it) f(*it->second);
}

void NtfsCandidateSet::AppendTo(std::vector<CSearchedPartitionInfo*>& out) const {
    for (const auto& [key, candidate] : candidates_) out.push_back(candidate.get());
}

// The key is computed once, before the loop, so a held `like` may be destroyed on the way. Erasing
// from a multimap leaves other iterators valid, and `to` lies outside the erased range. The answer
// is fixed before the loop as well: it is true even when each equal candidate ends up removed.
bool CandidateFlagUpdater::Merge(const CSearchedNTFSPartitionInfo& like, std::int32_t set, std::int32_t clear) {
    auto& map = set_.Entries();
    auto [it, to] = map.equal_range(NtfsCandidateSet::KeyOf(like));
    const bool found = it != to;
    while (it != to) {
        // `like` may itself be held: read nothing of it once it may be gone.
        CSearchedNTFSPartitionInfo& c = *it->second;
        // Bits are cleared before they are set, so a bit in both masks ends up set: flags 6 with
        // clear 2 and set 8 become 12.
        c.evidenceFlags = (c.evidenceFlags & ~clear) | set;
        it = c.evidenceFlags == 0 ? map.erase(it) : std::next(it);
    }
    return found;
}

bool CandidateFlagUpdater::MergeIndexCandidate(const CSearchedNTFSPartitionInfo& like) {
    bool found = false;
    // This only adds a bit, so no entry can be left without flags and the walk needs no erasing,
    // unlike Merge.
    set_.ForEachEqual(like, [&found](CSearchedNTFSPartitionInfo& c) {
        c.evidenceFlags |= kNtfsIndexBuffer;
        ++c.confirmationCount;
        found = true;
    });
    return found;
}

void CandidateFlagUpdater::MergeOrInsert(std::unique_ptr<CSearchedNTFSPartitionInfo> candidate, std::int32_t set) {
    if (!candidate) return;
    // On a merge only the bits of `set` reach the held candidates, and the new object is destroyed
    // on return. On an insert `set` is not applied, so the candidate must already carry its own
    // flags.
    if (!Merge(*candidate, set, 0)) set_.Insert(std::move(candidate));
}

namespace {

// A half-open sector range, `end` being the first sector after the volume; `candidate` is borrowed
// from the set.
struct PlacedVolume {
    std::int64_t begin = 0, end = 0;
    const CSearchedNTFSPartitionInfo* candidate = nullptr;
};

// The volumes placed by a boot sector at their start and their own $MFT.
std::vector<PlacedVolume> PlacedVolumes(const NtfsCandidateSet& set) {
    std::vector<PlacedVolume> placed;
    for (const auto& [key, c] : set.Entries()) {
        std::int64_t end = 0;
        // A volume without a size, or whose end does not fit in 64 bits, is left out because no
        // start can be tested against its range.
        if (c->HasFlag(kNtfsPrimaryBootSector) && c->HasOwnStartEvidence() && c->GetTotalSectors() > 0 &&
            !__builtin_add_overflow(c->GetClusterBaseSector(), c->GetTotalSectors(), &end))
            placed.push_back({c->GetClusterBaseSector(), end, c.get()});
    }
    return placed;
}

// The first two sectors at `sector` (the first 1024 bytes of a record); empty
// when they do not read.
std::vector<std::uint8_t> RecordBytesAt(IStorageDevice& device, std::int64_t sector) {
    const std::uint32_t sectorSize = device.GetSectorSize();
    if (sector < 0 || sectorSize == 0 || sectorSize > 4096) return {};
    // Rounds up to cover 1024 bytes: two sectors of 512, one of 4096. The surplus of larger
    // sectors is cut off after the read, so results compare byte for byte.
    const std::int64_t sectors = (1024 + sectorSize - 1) / sectorSize;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(sectors) * sectorSize);
    if (!device.ReadSectors(bytes.data(), sector, sectors)) return {};
    bytes.resize(1024);
    return bytes;
}

}  // namespace

// The record of each placed volume is read once up front, while a candidate's own record is read
// only after the cheap range tests pass. A record that does not read is empty and never matches,
// so a read failure keeps the candidate.
void DropMftCopiesInsidePlacedVolumes(NtfsCandidateSet& set, IStorageDevice& device) {
    const std::vector<PlacedVolume> placed = PlacedVolumes(set);
    if (placed.empty()) return;
    std::vector<std::vector<std::uint8_t>> records;
    for (const PlacedVolume& v : placed) records.push_back(RecordBytesAt(device, v.candidate->mftStartSector));
    std::erase_if(set.Entries(), [&](const auto& entry) {
        const CSearchedNTFSPartitionInfo& c = *entry.second;
        if (c.evidenceFlags & (kNtfsPrimaryBootSector | kNtfsBackupBootSector)) return false;
        const std::int64_t start = c.GetClusterBaseSector();
        std::vector<std::uint8_t> own;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const PlacedVolume& v = placed[i];
            // The start must lie strictly inside: a candidate at the volume's first sector or at
            // its end stays. An unread volume record is skipped here, so two empty buffers can
            // never count as equal.
            if (start <= v.begin || start >= v.end || records[i].empty()) continue;
            // A candidate naming the same $MFT sector would be compared with itself and always
            // match; it is no copy, so it is passed over.
            if (c.mftStartSector == v.candidate->mftStartSector) continue;
            if (own.empty()) own = RecordBytesAt(device, c.mftStartSector);
            if (own == records[i]) return true;
        }
        return false;
    });
}

void DropUnplacedInsidePlacedVolumes(NtfsCandidateSet& set) {
    constexpr std::int32_t kPlacing = kNtfsPrimaryBootSector | kNtfsBackupBootSector | kNtfsMftAndMirrorAgree |
                                      kNtfsMftAtOwnLcn | kNtfsMftAtMirrorLcn;
    const std::vector<PlacedVolume> placed = PlacedVolumes(set);
    if (placed.empty()) return;
    std::erase_if(set.Entries(), [&](const auto& entry) {
        const CSearchedNTFSPartitionInfo& c = *entry.second;
        // One of these flags is enough to keep a candidate, wherever it starts.
        if (c.evidenceFlags & kPlacing) return false;
        const std::int64_t start = c.GetClusterBaseSector();
        // For a volume covering 2048 up to 10240, a start of 2049 is dropped, while 2048 and 10240
        // are kept.
        return std::any_of(placed.begin(), placed.end(),
                           [start](const PlacedVolume& r) { return start > r.begin && start < r.end; });
    });
}
