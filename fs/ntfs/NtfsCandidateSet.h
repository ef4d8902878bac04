// The deep search's NTFS candidates, ordered by cluster-base sector and then
// sectors per cluster; two candidates with both keys equal are "equal", and
// new evidence for a place already held mostly changes the flags of the equal
// candidates (CandidateFlagUpdater) instead of adding one.
#pragma once

#include "fs/ntfs/NtfsPartitionCandidate.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class IStorageDevice;

class NtfsCandidateSet {
public:
    using Key = std::pair<std::int64_t, std::int32_t>;
    using Map = std::multimap<Key, std::unique_ptr<CSearchedNTFSPartitionInfo>>;

    static Key KeyOf(const CSearchedNTFSPartitionInfo& c) {
        return {c.GetClusterBaseSector(), c.GetSectorsPerCluster()};
    }

    // Takes the candidate; it goes after the equal ones already held. Its
    // cluster base and cluster size must not change while it is held.
    CSearchedNTFSPartitionInfo* Insert(std::unique_ptr<CSearchedNTFSPartitionInfo> candidate);
    // Calls `f` for each held candidate equal to `like`, in set order.
    void ForEachEqual(const CSearchedNTFSPartitionInfo& like,
                      const std::function<void(CSearchedNTFSPartitionInfo&)>& f);
    // Appends every candidate in set order (they stay owned by the set).
    void AppendTo(std::vector<CSearchedPartitionInfo*>& out) const;

    std::size_t Size() const { return candidates_.size(); }
    Map& Entries() { return candidates_; }
    const Map& Entries() const { return candidates_; }

private:
    Map candidates_;
};

// Drops every candidate that nothing at its own place puts there (no boot
// sector, no backup boot sector, no $MFT where its LCN says) and whose start
// lies inside a volume placed by its boot sector and its own $MFT: copies of
// that volume's index buffers and log pages (a shadow-copy store holds many)
// only seem to start a volume there.
void DropUnplacedInsidePlacedVolumes(NtfsCandidateSet& set);

// Drops every candidate without a boot sector of its own whose start lies
// inside a volume placed by its boot sector and its own $MFT, and whose $MFT
// record 0 holds the same bytes as that volume's: the volume's $MFT copied
// elsewhere, which would rebuild the same files again from the copy.
void DropMftCopiesInsidePlacedVolumes(NtfsCandidateSet& set, IStorageDevice& device);

class CandidateFlagUpdater {
public:
    explicit CandidateFlagUpdater(NtfsCandidateSet& set) : set_(set) {}

    // Every held candidate equal to `like` loses the bits of `clear` and gains
    // those of `set`; one left without a flag is removed and destroyed. True
    // when at least one equal candidate was held. `like` itself is never
    // inserted.
    bool Merge(const CSearchedNTFSPartitionInfo& like, std::int32_t set, std::int32_t clear);
    // The index-buffer form: every equal candidate gains the index-buffer flag
    // and one confirmation. True when one was held.
    bool MergeIndexCandidate(const CSearchedNTFSPartitionInfo& like);
    // Merge, and when no equal candidate was held the new one joins the set.
    void MergeOrInsert(std::unique_ptr<CSearchedNTFSPartitionInfo> candidate, std::int32_t set);

private:
    NtfsCandidateSet& set_;
};
