// The FAT partitions a deep scan proposes while the sectors pass: from boot
// sectors (and FAT32 backup boot sectors), and from directory clusters that
// start with "." and "..", whose cluster number gives the cluster base for
// each possible cluster size. Later FAT copies and directory clusters confirm
// them. When the scan is over, the unconfirmed ones are dropped and the rest
// scored for the partition evaluation.
//
// Ownership: the candidates belong to this set (and so to the search holding
// it) until it is destroyed; callers only borrow them. Nothing is dropped
// before Finish, so a candidate handed out during a pause stays valid.
#pragma once

#include "fs/fat/CFATDBR.h"
#include "fs/fat/CFATSearchedPartitionInfo.h"
#include "platform/os/ByteReader.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CFATDBR;
class IPartitionRebuilder;

// The score a FAT candidate gets from its evidence flags (20 .. 100): up to 50
// for the FAT copies found, up to 50 for the boot sectors found.
std::int64_t FatEvidenceScore(std::int32_t fatType, std::uint32_t flags);

// The geometry a FAT of a type would have over the clusters from a cluster
// base to the end of the device.
struct FatTypeGuess {
    std::int32_t type = kNotFat;      // kFat12, kFat16, kFat32 or kNotFat when none fits
    std::uint32_t clusters = 0;
    std::uint32_t sectorsPerFat = 0;
};

class FatPartitionCandidates {
public:
    using Candidate = CFATSearchedPartitionInfo;
    static constexpr std::int64_t kBackupBootOffset = 6;

    // `owner` becomes every candidate's search controller.
    explicit FatPartitionCandidates(IPartitionRebuilder* owner = nullptr) : m_owner(owner) {}

    // The device the sectors come from; a sector size of 0 reads as 512.
    void SetDevice(std::int64_t sectorCount, std::uint32_t sectorSize);

    // A sector with a boot signature: the candidate it describes as a boot
    // sector at `sector` and, for FAT32, as a backup six sectors after the
    // start. False when the bytes are no FAT boot sector or describe nothing
    // plausible.
    bool FromBootSector(std::int64_t sector, platform::Bytes bytes);
    // The candidate a boot sector (or its backup) describes for a partition
    // starting at `start`, or null when its geometry does not hold.
    std::unique_ptr<Candidate> MakeFromBootSector(std::int64_t start, const CFATDBR& view, bool isBackup) const;

    // A directory cluster starting with "." and "..", at `sector`, of cluster
    // `dotCluster`: confirms the first held geometry it fits or, failing
    // that, proposes one candidate per cluster size that fits.
    void FromDirectoryCluster(std::int64_t sector, std::uint32_t dotCluster);
    // The partition such a cluster implies for one cluster size: one reserved
    // sector, two FAT copies, for FAT12/16 a root of 512 entries; or null.
    std::unique_ptr<Candidate> MakeFromDirectory(std::int64_t sector, std::uint32_t dotCluster,
                                                 std::uint32_t sectorsPerCluster) const;
    // The first FAT type (FAT32, FAT16, then FAT12) whose cluster range holds
    // the clusters from `base` to the end of the device and whose two copies
    // fit in the room before `base`.
    FatTypeGuess GuessFatType(std::int64_t base, std::uint32_t sectorsPerCluster) const;
    bool TryFatType(std::int64_t base, std::uint32_t sectorsPerCluster, std::int32_t type, FatTypeGuess& out) const;

    // A sector that starts like a FAT copy: candidates that expect their first
    // or second copy there take the evidence. Positions up to `sector` are
    // forgotten (the sectors come in ascending order).
    void RecordFatCopy(std::int64_t sector, bool firstCopyEvidence, bool secondCopyEvidence);
    // Whether a candidate expects a FAT copy to start at `sector`.
    bool ExpectsFatCopyAt(std::int64_t sector) const { return m_fatPositions.count(sector) != 0; }
    // Whether `bytes` at `sector` start a copy that a candidate expects there:
    // entry 0 of the candidate's FAT type, of any media byte. Entry 1 holds
    // only flags and an end mark that drivers leave in any state, so it is
    // not looked at.
    bool StartsExpectedFatCopy(std::int64_t sector, platform::Bytes bytes) const;

    // The first held candidate with this cluster base and cluster size.
    Candidate* Find(std::int64_t clusterBase, std::int32_t sectorsPerCluster) const;

    // After the scan: forgets the FAT positions, drops the candidates no
    // evidence confirmed and scores the others. Only the first call acts.
    void Finish();

    // Every held candidate in cluster-base order (borrowed).
    std::vector<Candidate*> All() const;
    std::size_t FatPositionCount() const { return m_fatPositions.size(); }

private:
    Candidate* Add(std::unique_ptr<Candidate> candidate, bool withFatPositions);
    static bool Unconfirmed(const Candidate& c);

    IPartitionRebuilder* m_owner;
    std::int64_t m_deviceSectors = 0;
    std::uint32_t m_sectorSize = 512;
    bool m_finished = false;
    // By cluster base; candidates of one base in the order they were made.
    std::multimap<std::int64_t, std::unique_ptr<Candidate>> m_candidates;
    // Sector -> the candidate that expects a FAT copy there.
    std::multimap<std::int64_t, Candidate*> m_fatPositions;
};
