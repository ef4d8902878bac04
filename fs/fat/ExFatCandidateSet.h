// Turns the exFAT deep search's evidence (boot sectors, FAT starts, up-case
// table sightings, directory fragments) into candidate partitions, each a
// cluster-heap sector and a cluster size: from boot sectors, or inferred from
// a root directory's layout, a folder whose data is another fragment, or a
// fragment lying just below its own files. Every inference is checked by
// walking the folder tree the geometry implies. After the scan the
// candidates are matched with the fragments, pruned and scored, and the
// chosen ones give their nodes.
#pragma once

#include "engine/CFileNode.h"
#include "fs/fat/CExFatPartition.h"
#include "fs/fat/ExFatDirFragment.h"
#include "fs/fat/FatLiveClusters.h"
#include "fs/fat/ExFatSetCopies.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

class CExFatDBR;

class ExFatCandidateSet {
public:
    using Candidate = CExFatPartitionEx;
    using Key = std::pair<std::int64_t, std::uint32_t>;  // cluster-heap sector, sectors per cluster

    static constexpr std::size_t kWaitingFragments = 2176;
    static constexpr std::int64_t kReachSectors = 0x2000000;
    static constexpr std::size_t kTrimAbove = 1024;
    static constexpr std::size_t kTrimTo = 512;
    // Root clusters tried below a root directory's first file: a root lies
    // right behind the bitmap and the up-case table, so a wider gap would
    // only multiply guesses.
    static constexpr std::uint32_t kMaxRootClustersTried = 256;

    void SetDevice(std::uint32_t sectorSize, std::uint64_t deviceSectors);

    void AddBootSector(std::int64_t sector, const CExFatDBR& boot);
    void MatchFatStart(std::int64_t sector);
    void AddUpcaseSighting(std::int64_t sector) { m_upcaseSightings.push_back(sector); }
    void AddFragment(std::unique_ptr<ExFatDirFragment> fragment, std::optional<std::int64_t> predecessor,
                     std::optional<std::int64_t> successor);
    void MaybeProcess(std::int64_t sector);
    void ProcessOne();

    // The end of the search: the candidates kept, best first (owned here).
    void Finish(std::vector<Candidate*>& kept);
    std::vector<Candidate*> Active() const { return m_active; }

    // The nodes of one chosen candidate, folders before the files in them.
    void BuildNodes(Candidate& k, std::vector<FileNodePtr>& nodes);

    // How deep a folder tree the fragment supports under the geometry; 0
    // when it does not fit (a loop, a fragment out of place, a cluster
    // claimed twice) or scores below `minimum`. `found` gets the fragments of
    // the tree, the fragment first.
    std::int64_t Evaluate(ExFatDirFragment& f, std::int64_t heap, std::uint32_t spc,
                          std::vector<ExFatDirFragment*>& found, std::int64_t minimum);

    ExFatDirFragment* FragmentAt(std::int64_t sector) const;

private:
    struct Pending {
        Candidate* candidate = nullptr;
        std::unique_ptr<Candidate> fresh;  // set when made by this inference
    };
    using PendingList = std::vector<Pending>;

    static Key KeyOf(const Candidate& k) {
        return {static_cast<std::int64_t>(k.GetClusterHeapSector()), k.GetSectorsPerCluster()};
    }
    Candidate* Find(const Key& key) const;
    std::unique_ptr<Candidate> Make(std::int64_t heap, std::uint32_t spc, std::uint32_t clusterCount,
                                    std::uint32_t rootCluster, std::uint64_t volumeLength, std::uint32_t evidence);
    Candidate* Enter(std::unique_ptr<Candidate> k);  // into the set and the active list
    void Delete(Candidate* k);
    void SortActive();
    void Trim();

    void InferFromRootLayout(ExFatDirFragment& root);
    void InferFromUpcase(ExFatDirFragment& root);
    void AddRootCandidate(std::int64_t heap, std::uint32_t spc, std::uint32_t clusterCount, std::uint32_t rootCluster,
                          PendingList& pending, bool& done);
    void InferFromPair(ExFatDirFragment& p, ExFatDirFragment& q, std::int64_t minimum);
    void InferFromSingle(ExFatDirFragment& f);
    void Commit(PendingList& pending, ExFatDirFragment* fragment);
    bool TryAttach(ExFatDirFragment& f);

    void Assign();
    void AttachCheck(Candidate& k, ExFatDirFragment& f);
    void ClaimFragments(Candidate& k);
    void PairScan();
    void Dedupe(std::vector<Candidate*>& kept);
    void Finalise(Candidate& k);
    // The sets of the fragments the candidate's folder tree claimed.
    ExFatSetCopies ClaimedSets(const Candidate& k) const;
    static bool Overlaps(const Candidate& a, const Candidate& b);
    std::int64_t LastUsedSector(const Candidate& k) const;
    // The clusters the present files and folders of the candidate's tree
    // hold (see FatLiveClusters).
    struct LiveHolders {
        FatLiveClusters files;
        FatLiveClusters folders;
        // Held by one of them.
        bool Hold(std::uint32_t cluster) const;
    };
    LiveHolders LiveHoldersOf(Candidate& k) const;

    // Candidate helpers over the fragments.
    void AttachFragment(Candidate& k, ExFatDirFragment& f, bool claim, std::uint32_t level = 1);
    void AttachFragments(Candidate& k, const std::vector<ExFatDirFragment*>& list, std::uint32_t level, bool claim);
    static bool Holds(const Candidate& k, const ExFatDirFragment& f) { return k.fragments.count(f.firstSector) != 0; }
    static bool Contains(const Candidate& k, const ExFatDirFragment& f);
    static bool IsAligned(const Candidate& k, const ExFatDirFragment& f);
    void AttachRoot(Candidate& k, ExFatDirFragment& root);
    bool IsRootHere(ExFatDirFragment& root, std::int64_t heap, std::uint32_t spc) const;

    std::uint32_t m_sectorSize = 512;
    std::uint64_t m_deviceSectors = 0;
    std::vector<std::unique_ptr<ExFatDirFragment>> m_fragmentStore;
    std::vector<ExFatDirFragment*> m_fragments;  // unclaimed, arrival order
    std::vector<ExFatDirFragment*> m_bySector;   // every fragment, ascending first sector
    std::set<std::int64_t> m_claimed;            // first sectors of claimed fragments
    std::size_t m_processed = 0;
    std::int64_t m_reach = 0;
    std::unordered_map<Candidate*, std::unique_ptr<Candidate>> m_owned;
    std::map<Key, Candidate*> m_candidates;
    std::set<Key> m_discarded;
    std::vector<Candidate*> m_active;
    std::vector<Candidate*> m_final;
    std::vector<std::int64_t> m_upcaseSightings;
};
