/*
 * Collects evidence of exFAT volumes during a scan and turns it into candidate partitions, each
 * keyed by its cluster heap sector and sectors per cluster. Boot sectors propose candidates
 * directly; directory fragments wait in a queue until later ones have arrived, and are then
 * attached to a known candidate or used to infer a heap position. Finish must run after the last
 * fragment: it shares the fragments out among the candidates, strongest first, and drops
 * candidates left without support. BuildNodes then turns a finished candidate's fragments into
 * file nodes. m_owned holds the candidates and m_fragmentStore the fragments; the other containers
 * borrow them.
 */
#include "fs/fat/ExFatCandidateSet.h"

#include "engine/IFileProperties.h"
#include "fs/fat/CExFatDBR.h"
#include "fs/fat/CFatFamilyProperties.h"
#include "fs/fat/FileStartBound.h"

#include <algorithm>
#include <deque>

namespace {
constexpr std::uint32_t kLastDataCluster = 0xFFFFFFF5;
constexpr std::uint32_t kUnknownRoot = 0xFFFFFFFF;
constexpr std::uint16_t kFolder = 0x10;
constexpr std::size_t kMaxChain = 64;  // fragments followed along successor links

bool IsDataCluster(std::uint64_t c) { return c >= 2 && c <= kLastDataCluster; }

// The fragment and those chained after it (a loop in the links ends the walk).
template <class Fn>
void ForChain(ExFatDirFragment& f, Fn&& fn) {
    ExFatDirFragment* x = &f;
    // A loop that does not lead back to f, such as f, a, b, a, is ended by the cap alone, so fn
    // can meet a fragment twice and must bear it. Fragments before f in the chain are not visited.
    for (std::size_t i = 0; x && i < kMaxChain; ++i, x = x->successor) {
        fn(*x);
        if (x->successor == &f) break;
    }
}

// Each cluster of a folder's set in turn: along its chain, or on from its
// first cluster when it has none, up to its length (a loop in the chain
// ends the walk after the volume's clusters).
template <class Partition, class Fn>
void ForEachFolderCluster(Partition& k, const ExFatEntrySet& set, Fn&& fn) {
    std::uint64_t remaining = set.dataLength;
    std::uint32_t c = set.firstCluster;
    for (std::uint64_t steps = 0; IsDataCluster(c) && remaining > 0 && steps <= std::uint64_t{k.GetClusterCount()} + 2;
         ++steps) {
        fn(c);
        remaining -= std::min<std::uint64_t>(remaining, k.GetClusterSize());
        c = set.noFatChain ? c + 1 : k.GetNextCluster(c, false);
    }
}

std::uint64_t Distance(std::int64_t a, std::int64_t b) {
    return a > b ? static_cast<std::uint64_t>(a - b) : static_cast<std::uint64_t>(b - a);
}

std::uint32_t LowestPowerOfTwo(std::uint64_t v) {
    // Keeps the lowest set bit: 96 gives 32, the largest power of two that divides it, and 0 gives
    // 0. The cap makes the result fit 32 bits.
    const std::uint64_t p = v & (~v + 1);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(p, 0x80000000u));
}
}  // namespace

void ExFatCandidateSet::SetDevice(std::uint32_t sectorSize, std::uint64_t deviceSectors) {
    m_sectorSize = sectorSize ? sectorSize : 512;
    m_deviceSectors = deviceSectors;
}

ExFatCandidateSet::Candidate* ExFatCandidateSet::Find(const Key& key) const {
    auto it = m_candidates.find(key);
    return it == m_candidates.end() ? nullptr : it->second;
}

std::unique_ptr<ExFatCandidateSet::Candidate> ExFatCandidateSet::Make(std::int64_t heap, std::uint32_t spc,
                                                                      std::uint32_t clusterCount,
                                                                      std::uint32_t rootCluster,
                                                                      std::uint64_t volumeLength,
                                                                      std::uint32_t evidence) {
    auto k = std::make_unique<Candidate>();
    // An inferred partition is known from its cluster heap on: it starts there.
    if (heap < 0 || !k->SetGeometry(m_sectorSize, spc, clusterCount, rootCluster, static_cast<std::uint64_t>(heap),
                                    static_cast<std::uint64_t>(heap), volumeLength))
        return nullptr;
    k->evidence = evidence;
    return k;
}

// Takes the candidate over. When its key is already present the new one is destroyed and null
// comes back, so a caller that wants to merge evidence has to use Find first. Otherwise owner map,
// key index and ranked list gain it together and must stay in step.
ExFatCandidateSet::Candidate* ExFatCandidateSet::Enter(std::unique_ptr<Candidate> k) {
    if (!k) return nullptr;
    Candidate* raw = k.get();
    const Key key = KeyOf(*raw);
    if (Find(key)) return nullptr;
    m_owned.emplace(raw, std::move(k));
    m_candidates.emplace(key, raw);
    m_active.push_back(raw);
    return raw;
}

void ExFatCandidateSet::Delete(Candidate* k) {
    auto it = m_candidates.find(KeyOf(*k));
    // The index entry goes only if it points at k itself, as another candidate may hold the key.
    // The owner map is erased last because that destroys k.
    if (it != m_candidates.end() && it->second == k) m_candidates.erase(it);
    std::erase(m_active, k);
    m_owned.erase(k);
}

void ExFatCandidateSet::SortActive() {
    std::stable_sort(m_active.begin(), m_active.end(), [](const Candidate* a, const Candidate* b) {
        // Evidence is compared as one number, so a higher bit outweighs all lower ones together;
        // the fragment count decides between equals. Trim cuts from the weak end and TryAttach
        // looks at the strong end, so both rely on this order.
        if (a->evidence != b->evidence) return a->evidence > b->evidence;
        return a->fragments.size() > b->fragments.size();
    });
}

void ExFatCandidateSet::Trim() {
    if (m_active.size() <= kTrimAbove) return;
    SortActive();
    while (m_active.size() > kTrimTo) Delete(m_active.back());
}

// Reads a boot sector in two ways, as the main one of a volume starting here and as the backup, 12
// sectors in, of a volume that starts earlier. The heap offset counts from the volume's start, so
// each reading gives its own key.
void ExFatCandidateSet::AddBootSector(std::int64_t sector, const CExFatDBR& b) {
    const std::uint32_t spc = b.GetSectorsPerCluster();
    const auto heapOffset = static_cast<std::int64_t>(b.GetClusterHeapOffset());
    // With a main boot sector at 2048 and a heap offset of 4096 the heap is at 6144. The backup at
    // 2060 gives 2060 + 4096 - 12, the same sector, and so finds that candidate.
    if (Candidate* main = Find({sector + heapOffset - 12, spc})) {
        // The backup boot sector of a volume whose main one was seen.
        main->evidence |= Candidate::kBackupBootSector;
        // The main sector had also been read as a backup, giving a start of 2036 and a heap at
        // 6132 in that example; 2060 + 4096 - 24 finds this guess. It goes unless other evidence
        // has joined it.
        if (Candidate* guess = Find({sector + heapOffset - 24, spc}); guess && guess->evidence == Candidate::kBackupBootSector)
            Delete(guess);
        SortActive();
        return;
    }
    const std::uint64_t fatEntries = std::uint64_t{b.GetFatLength()} * b.GetBytesPerSector() / 4;
    // The declared cluster count is raised to the number of 4-byte entries the FAT has room for:
    // 128 FAT sectors of 512 bytes hold 16,384. The cap keeps the result within the data cluster
    // range.
    const auto count = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(b.GetClusterCount(), fatEntries), kLastDataCluster));
    auto made = [&](std::int64_t start, std::uint32_t clusterCount, std::uint32_t evidence) {
        if (start < 0) return;
        const Key key{start + heapOffset, spc};
        if (Candidate* k = Find(key)) {
            k->evidence |= evidence;
            return;
        }
        auto k = std::make_unique<Candidate>();
        if (!k->SetGeometry(b.GetBytesPerSector(), spc, clusterCount, b.GetRootDirectoryCluster(),
                            static_cast<std::uint64_t>(start + heapOffset), static_cast<std::uint64_t>(start),
                            b.GetVolumeLength()))
            return;
        k->evidence = evidence;
        k->numberOfFats = b.GetNumberOfFats();
        k->fatLength = b.GetFatLength();
        k->fatOffset = b.GetFatOffset();
        Enter(std::move(k));
    };
    made(sector, count, Candidate::kBootSector);
    if (sector >= 12) made(sector - 12, b.GetClusterCount(), Candidate::kBackupBootSector);
    Trim();
    SortActive();
}

void ExFatCandidateSet::MatchFatStart(std::int64_t sector) {
    if (sector < 0) return;
    for (Candidate* k : m_active)
        if (k->MatchFatStart(static_cast<std::uint64_t>(sector))) break;
}

ExFatDirFragment* ExFatCandidateSet::FragmentAt(std::int64_t sector) const {
    auto it = std::lower_bound(m_bySector.begin(), m_bySector.end(), sector,
                               [](const ExFatDirFragment* f, std::int64_t s) { return f->firstSector < s; });
    return it != m_bySector.end() && (*it)->firstSector == sector ? *it : nullptr;
}

void ExFatCandidateSet::AddFragment(std::unique_ptr<ExFatDirFragment> fragment, std::optional<std::int64_t> predecessor,
                                    std::optional<std::int64_t> successor) {
    if (!fragment || fragment->firstSector < 0) return;
    ExFatDirFragment* f = fragment.get();
    // Sectors arrive in ascending order, so the vector stays sorted; a
    // fragment out of order (never from the sector walk) is kept sorted too.
    auto at = std::upper_bound(m_bySector.begin(), m_bySector.end(), f->firstSector,
                               [](std::int64_t s, const ExFatDirFragment* x) { return s < x->firstSector; });
    if (at != m_bySector.begin() && (*(at - 1))->firstSector == f->firstSector) return;  // one fragment per sector
    m_fragmentStore.push_back(std::move(fragment));
    m_bySector.insert(at, f);
    m_fragments.push_back(f);
    // A rough sector by which the folders this fragment lists may have passed: one at 10,000 whose
    // highest first cluster is 500 gives 10,500. MaybeProcess waits for it.
    m_reach = f->firstSector + f->highestFirstCluster;
    auto link = [&](std::optional<std::int64_t> sector, bool before) {
        if (!sector) return;
        ExFatDirFragment* other = FragmentAt(*sector);
        if (!other || other == f) return;
        if (before) {
            other->successor = f;
            f->predecessor = other;
        } else {
            other->predecessor = f;
            f->successor = other;
        }
        ExFatDirFragment::LinkBounds(*f, *other);
    };
    link(predecessor, true);
    link(successor, false);
}

void ExFatCandidateSet::MaybeProcess(std::int64_t sector) {
    // ClaimFragments shortens m_fragments but leaves m_processed, so the smaller value is
    // subtracted; 10 fragments with m_processed at 40 count as none waiting instead of wrapping
    // round.
    const std::size_t waiting = m_fragments.size() - std::min(m_processed, m_fragments.size());
    if (waiting == 0) return;
    // Waiting gives the folders a fragment names time to arrive, since inference needs to see
    // them; the count limit keeps the queue from growing while the scan stays below the reach.
    if (waiting > kWaitingFragments || sector > m_reach + kReachSectors) ProcessOne();
}

void ExFatCandidateSet::ProcessOne() {
    if (m_processed >= m_fragments.size()) return;
    ExFatDirFragment& p = *m_fragments[m_processed++];
    // A root directory carries its own layout clues, so it is not paired here. Candidates entered
    // from the up-case table can then be confirmed by the layout search, which stops at the first
    // one it meets with the same root.
    if (p.IsRoot()) {
        InferFromUpcase(p);
        InferFromRootLayout(p);
        return;
    }
    if (TryAttach(p) || !p.HasLiveFolders()) return;
    // m_processed is already one past p: for p at index 100 the window runs from 69 to 228, 31
    // fragments before it and 128 after. Folders can lie on either side of their parent.
    const std::size_t from = m_processed > 32 ? m_processed - 32 : 0;
    const std::size_t to = std::min(m_fragments.size(), m_processed + 128);
    for (std::size_t j = from; j < to; ++j) {
        ExFatDirFragment& q = *m_fragments[j];
        if (&q == &p || q.IsRoot() || !q.HasLiveFolders() || (q.flags & ExFatDirFragment::kStartsInsideSet)) continue;
        InferFromPair(p, q, 7);
    }
}

// Tests a geometry by walking the folder tree breadth-first from f: each live folder entry is
// turned into a sector, and a fragment starting there scores its depth. Three folders below f and
// two below one of those give 3 * 1 + 2 * 2 = 7. A folder with no fragment scores nothing, but a
// contradiction makes the result 0. The list in found is of use to callers only with a score above
// 0.
std::int64_t ExFatCandidateSet::Evaluate(ExFatDirFragment& f, std::int64_t heap, std::uint32_t spc,
                                         std::vector<ExFatDirFragment*>& found, std::int64_t minimum) {
    found.clear();
    if (spc == 0 || f.firstSector < heap) return 0;
    const std::uint64_t own = f.OwnCluster(heap, spc);
    std::set<std::uint64_t> visited{own};
    found.push_back(&f);
    std::deque<std::pair<ExFatDirFragment*, std::int64_t>> work{{&f, 1}};
    std::int64_t score = 0;
    bool bad = false;
    while (!work.empty() && !bad) {
        // Plain variables: this clang lets no lambda capture a structured binding.
        ExFatDirFragment* const w = work.front().first;
        const std::int64_t level = work.front().second;
        work.pop_front();
        std::int64_t count = 0;
        ForChain(*w, [&](ExFatDirFragment& x) {
            for (std::uint32_t c : x.liveFolderClusters) {
                if (bad) return;
                // In a tree a cluster has one parent entry, so a second mention, or one of f's own
                // cluster, disproves the geometry.
                if (!visited.insert(c).second) { bad = true; return; }
                const std::int64_t sector = (static_cast<std::int64_t>(c) - 2) * spc + heap;
                if (sector < 0 || static_cast<std::uint64_t>(sector) >= m_deviceSectors) { bad = true; return; }
                ExFatDirFragment* child = FragmentAt(sector);
                if (!child) continue;
                if (child->flags & (ExFatDirFragment::kClaimed | ExFatDirFragment::kStartsInsideSet)) { bad = true; return; }
                const std::int64_t highest = (static_cast<std::int64_t>(child->highestFirstCluster) - 2) * spc + heap;
                if (child->highestFirstCluster >= 2 && static_cast<std::uint64_t>(highest) >= m_deviceSectors) { bad = true; return; }
                if (child->IsSizeOutOfBounds(spc)) { bad = true; return; }
                found.push_back(child);
                if (child->HasLiveFolders()) work.emplace_back(child, level + 1);
                ++count;
            }
        });
        score += level * count;
    }
    if (bad || score < minimum) return 0;
    if (!CheckClusterClaims(found, std::uint64_t{spc} * m_sectorSize)) return 0;
    return score;
}

// Adds one geometry to the pending list unless it is there already. If a known candidate has the
// same key and the same root, two sources agree: the other guesses are thrown away and done ends
// the caller's search. A known candidate with another root, kUnknownRoot included, is left alone.
void ExFatCandidateSet::AddRootCandidate(std::int64_t heap, std::uint32_t spc, std::uint32_t clusterCount,
                                         std::uint32_t rootCluster, PendingList& pending, bool& done) {
    if (Candidate* k = Find({heap, spc})) {
        if (k->GetRootCluster() != rootCluster) return;
        k->evidence |= Candidate::kFromRootDirectory;
        pending.clear();
        pending.push_back({k, nullptr});
        done = true;
        return;
    }
    for (const Pending& p : pending)
        if (KeyOf(*p.candidate) == Key{heap, spc}) return;
    const std::uint64_t room = m_deviceSectors > static_cast<std::uint64_t>(heap) ? m_deviceSectors - heap : 0;
    const std::uint64_t length = std::uint64_t{spc} * clusterCount;
    auto k = Make(heap, spc, clusterCount, rootCluster, length != 0 && length < room ? length : room,
                  Candidate::kFromRootDirectory);
    if (!k) return;
    Candidate* raw = k.get();
    pending.push_back({raw, std::move(k)});
}

void ExFatCandidateSet::InferFromRootLayout(ExFatDirFragment& r) {
    if (!IsDataCluster(r.lowestFirstCluster)) return;
    PendingList pending;
    bool done = false;
    const std::uint32_t last = std::min<std::uint64_t>(r.lowestFirstCluster, std::uint64_t{r.lowestUsableCluster} + kMaxRootClustersTried);
    for (std::uint32_t root = r.lowestUsableCluster; root < last && !done; ++root) {
        for (std::uint64_t s = r.clusterLowerBound; s <= r.clusterUpperBound && s != 0 && !done; s <<= 1) {
            // A root fragment at sector 10,000 tried as cluster 5 with 8 sectors per cluster puts
            // the heap at 10,000 - 3 * 8 = 9,976. Larger clusters only move it further down, so a
            // negative result ends this loop.
            const std::int64_t heap = r.firstSector - static_cast<std::int64_t>(root - 2) * static_cast<std::int64_t>(s);
            if (heap < 0) break;
            AddRootCandidate(heap, static_cast<std::uint32_t>(s), r.bitmapClusters, root, pending, done);
        }
    }
    Commit(pending, &r);
}

void ExFatCandidateSet::InferFromUpcase(ExFatDirFragment& r) {
    if (m_upcaseSightings.empty() || r.upcaseLength == 0 || r.upcaseCluster < 2) return;
    const std::uint64_t tableSectors = (r.upcaseLength + m_sectorSize - 1) / m_sectorSize;
    PendingList pending;
    bool done = false;
    for (std::size_t i = 0; i < m_upcaseSightings.size() && !done; ++i) {
        const std::int64_t u = m_upcaseSightings[i];
        const std::uint64_t d = Distance(r.firstSector, u);
        if (d < tableSectors) continue;
        // Table and root both begin on cluster boundaries, so the cluster size must divide their
        // distance: at 96 sectors apart no size above 32 is tried.
        const std::uint64_t limit = std::min<std::uint64_t>(LowestPowerOfTwo(d), r.clusterUpperBound);
        for (std::uint64_t s = r.clusterLowerBound; s <= limit && s != 0 && !done; s <<= 1) {
            if (d % s) break;
            // With the table at sector 5,000 in cluster 3 and 8 sectors per cluster the heap is at
            // 4,992. A root at 5,096 is then in cluster 15, and is accepted if its lowest first
            // cluster is above that.
            const std::int64_t heap = u - static_cast<std::int64_t>(r.upcaseCluster - 2) * static_cast<std::int64_t>(s);
            if (heap < 0) break;
            if (r.firstSector < heap) continue;
            const std::uint64_t own = r.OwnCluster(heap, s);
            if (own < r.lowestFirstCluster)
                AddRootCandidate(heap, static_cast<std::uint32_t>(s), r.bitmapClusters, static_cast<std::uint32_t>(own),
                                 pending, done);
        }
    }
    Commit(pending, &r);
}

// Supposes that q is the first cluster of a folder listed in p. Each such folder cluster and each
// cluster size both fragments allow gives a heap position, which Evaluate then scores; the
// best-scoring positions are kept, ties included.
void ExFatCandidateSet::InferFromPair(ExFatDirFragment& p, ExFatDirFragment& q, std::int64_t minimum) {
    // Scores under 5 are refused even when the caller's minimum is lower, as in PairScan, which
    // passes 3.
    std::int64_t best = 5;
    PendingList pending;
    std::vector<ExFatDirFragment*> list;
    const std::uint64_t distance = Distance(p.firstSector, q.firstSector);
    for (std::uint64_t s = p.clusterLowerBound; s <= p.clusterUpperBound && s != 0; s <<= 1) {
        if (s < q.clusterLowerBound || s > q.clusterUpperBound || s < p.span) continue;
        if (distance % s) break;
        const auto spc = static_cast<std::uint32_t>(s);
        std::vector<std::uint32_t> folders;
        ForChain(p, [&](ExFatDirFragment& x) { folders.insert(folders.end(), x.liveFolderClusters.begin(), x.liveFolderClusters.end()); });
        for (std::uint32_t c : folders) {
            if (q.highestFirstCluster < c || c < 2) continue;
            // With q at sector 12,000 and a folder entry naming cluster 10, 8 sectors per cluster
            // put the heap at 12,000 - 8 * 8 = 11,936. The next test wants p in cluster 5 or
            // later.
            const std::int64_t heap = q.firstSector - static_cast<std::int64_t>(c - 2) * static_cast<std::int64_t>(s);
            if (heap < 0 || heap + 3 * static_cast<std::int64_t>(s) > p.firstSector) continue;
            if (m_discarded.count({heap, spc}) || p.highestFirstCluster < p.OwnCluster(heap, s)) continue;
            const std::int64_t score = Evaluate(p, heap, spc, list, minimum);
            if (score == 0 || score < best) continue;
            if (score > best) {
                pending.clear();
                best = score;
            }
            Candidate* k = Find({heap, spc});
            if (!k)
                for (const Pending& x : pending)
                    if (KeyOf(*x.candidate) == Key{heap, spc}) k = x.candidate;
            if (k) {
                k->evidence |= Candidate::kFromTwoFragments;
                if (std::none_of(pending.begin(), pending.end(), [&](const Pending& x) { return x.candidate == k; }))
                    pending.push_back({k, nullptr});
            } else {
                const std::uint64_t room = m_deviceSectors - static_cast<std::uint64_t>(heap);
                auto made = Make(heap, spc, 0, kUnknownRoot, room, Candidate::kFromTwoFragments);
                if (!made) continue;
                k = made.get();
                pending.push_back({k, std::move(made)});
            }
            AttachFragments(*k, list, 1, false);
        }
    }
    Commit(pending, nullptr);
}

// Has one fragment to go on and supposes that it sits in the cluster right before the lowest one
// it lists, the same relation IsRootHere tests. A fragment at sector 10,000 whose lowest first
// cluster is 20 would be in cluster 19, which at 8 sectors per cluster puts the heap at 10,000 -
// 17 * 8 = 9,864.
void ExFatCandidateSet::InferFromSingle(ExFatDirFragment& f) {
    if (!IsDataCluster(f.lowestFirstCluster) || f.lowestFirstCluster < 3) return;
    std::vector<Key> noted;
    for (std::uint64_t s = f.clusterLowerBound; s <= f.clusterUpperBound && s != 0; s <<= 1) {
        if (s < f.span) continue;
        const std::int64_t heap =
            f.firstSector - static_cast<std::int64_t>(f.lowestFirstCluster - 3) * static_cast<std::int64_t>(s);
        if (heap < 0) break;
        const std::int64_t highest = (static_cast<std::int64_t>(f.highestFirstCluster) - 2) * static_cast<std::int64_t>(s) + heap;
        if (static_cast<std::uint64_t>(highest) >= m_deviceSectors) break;
        const Key key{heap, static_cast<std::uint32_t>(s)};
        noted.push_back(key);
        // A size that leads to a known candidate settles the question, so the guesses noted for
        // other sizes are dropped. Without one, each noted size not discarded before becomes a
        // candidate of its own.
        if (Candidate* k = Find(key)) {
            AttachFragment(*k, f, false);
            k->evidence |= Candidate::kFromOneFragment;
            noted.clear();
            break;
        }
    }
    for (const Key& key : noted) {
        if (m_discarded.count(key)) continue;
        auto k = Make(key.first, key.second, 0, kUnknownRoot, m_deviceSectors - static_cast<std::uint64_t>(key.first),
                      Candidate::kFromOneFragment);
        if (!k) continue;
        AttachFragment(*k, f, false);
        Enter(std::move(k));
    }
    Trim();
}

void ExFatCandidateSet::Commit(PendingList& pending, ExFatDirFragment* fragment) {
    Trim();
    std::vector<ExFatDirFragment*> list;
    for (Pending& p : pending) {
        Candidate& k = *p.candidate;
        if (fragment && !Holds(k, *fragment)) {
            AttachFragment(k, *fragment, false);
            if (Evaluate(*fragment, static_cast<std::int64_t>(k.GetClusterHeapSector()), k.GetSectorsPerCluster(), list, 1) > 0)
                AttachFragments(k, list, 1, false);
        }
        // Comes last: on a key already present Enter destroys the new candidate, so k must not be
        // used afterwards.
        if (p.fresh) Enter(std::move(p.fresh));
    }
    pending.clear();
    SortActive();
}

bool ExFatCandidateSet::TryAttach(ExFatDirFragment& f) {
    std::vector<ExFatDirFragment*> list;
    const std::size_t n = std::min<std::size_t>(m_active.size(), 16);
    for (std::size_t i = 0; i < n; ++i) {
        Candidate& k = *m_active[i];
        if (!Contains(k, f) || f.IsSizeOutOfBounds(k.GetSectorsPerCluster()) || !IsAligned(k, f)) continue;
        if (Holds(k, f)) return true;
        // Evidence no stronger than two fragments needs a score of 7; above that a single matching
        // folder is enough.
        const std::int64_t minimum = k.evidence <= Candidate::kFromTwoFragments ? 7 : 1;
        if (f.HasLiveFolders() &&
            Evaluate(f, static_cast<std::int64_t>(k.GetClusterHeapSector()), k.GetSectorsPerCluster(), list, minimum) > 0) {
            AttachFragments(k, list, 1, false);
            SortActive();
            return true;
        }
    }
    return false;
}

void ExFatCandidateSet::AttachFragment(Candidate& k, ExFatDirFragment& f, bool claim, std::uint32_t level) {
    ForChain(f, [&](ExFatDirFragment& x) {
        k.fragments.insert(static_cast<std::uint64_t>(x.firstSector));
        // Without a claim this is just support for ranking. A claim marks the fragment so that
        // Evaluate refuses it as a child from then on, and records the highest level, by which
        // Dedupe compares candidates and from which BuildNodes tells the volume's own tree.
        if (claim) {
            x.flags |= ExFatDirFragment::kClaimed;
            auto [it, added] = k.fragmentLevels.emplace(static_cast<std::uint64_t>(x.firstSector), level);
            if (!added) it->second = std::max(it->second, level);
        }
    });
}

void ExFatCandidateSet::AttachFragments(Candidate& k, const std::vector<ExFatDirFragment*>& list, std::uint32_t level,
                                        bool claim) {
    for (ExFatDirFragment* f : list) AttachFragment(k, *f, claim, level);
}

bool ExFatCandidateSet::Contains(const Candidate& k, const ExFatDirFragment& f) {
    const auto heap = static_cast<std::int64_t>(k.GetClusterHeapSector());
    const std::int64_t spc = k.GetSectorsPerCluster();
    const std::int64_t end = static_cast<std::int64_t>(std::min<std::uint64_t>(
        k.GetStartSector() + k.GetVolumeLength(), static_cast<std::uint64_t>(INT64_MAX)));
    // The fragment must begin in cluster 4 or later and end before the volume does. The volume's
    // end is cut to INT64_MAX so that the cast cannot turn it negative.
    return f.firstSector >= heap + 2 * spc && f.LastSector() < end;
}

bool ExFatCandidateSet::IsAligned(const Candidate& k, const ExFatDirFragment& f) {
    const auto heap = static_cast<std::int64_t>(k.GetClusterHeapSector());
    return f.firstSector >= heap && (f.firstSector - heap) % k.GetSectorsPerCluster() == 0;
}

// Accepts a fragment without folders to score when its lowest first cluster directly follows its
// own, a root in cluster 5 listing cluster 6 for instance.
bool ExFatCandidateSet::IsRootHere(ExFatDirFragment& root, std::int64_t heap, std::uint32_t spc) const {
    if (root.firstSector < heap) return false;
    return CheckClusterClaims({&root}, std::uint64_t{spc} * m_sectorSize) &&
           std::uint64_t{root.lowestFirstCluster} == root.OwnCluster(heap, spc) + 1;
}

void ExFatCandidateSet::AttachRoot(Candidate& k, ExFatDirFragment& root) {
    const auto own = root.OwnCluster(static_cast<std::int64_t>(k.GetClusterHeapSector()), k.GetSectorsPerCluster());
    if (k.GetRootCluster() == kUnknownRoot || k.GetRootCluster() == own) AttachFragment(k, root, true);
}

// Claims a fragment for k during Assign, with the folders Evaluate reaches from it; the score
// becomes their level. With a score of 0 the position test of IsRootHere is the last resort.
void ExFatCandidateSet::AttachCheck(Candidate& k, ExFatDirFragment& f) {
    if (!IsAligned(k, f) || (f.flags & ExFatDirFragment::kStartsInsideSet) || Holds(k, f)) return;
    std::vector<ExFatDirFragment*> list;
    const auto heap = static_cast<std::int64_t>(k.GetClusterHeapSector());
    const std::int64_t score = Evaluate(f, heap, k.GetSectorsPerCluster(), list, 1);
    if (score > 0) AttachFragments(k, list, static_cast<std::uint32_t>(std::min<std::int64_t>(score, 0xFFFFFFFF)), true);
    else if (IsRootHere(f, heap, k.GetSectorsPerCluster())) AttachFragment(k, f, true);
}

// Moves k's fragments from the open list to m_claimed, so that weaker candidates cannot build on
// them. The first and last aligned positions bound the walk, which needs m_fragments in ascending
// sector order.
void ExFatCandidateSet::ClaimFragments(Candidate& k) {
    if (k.alignedPositions.empty()) return;
    const auto first = static_cast<std::int64_t>(k.alignedPositions.front());
    const auto last = static_cast<std::int64_t>(k.alignedPositions.back());
    std::vector<ExFatDirFragment*> left;
    for (std::size_t i = 0; i < m_fragments.size(); ++i) {
        ExFatDirFragment* f = m_fragments[i];
        if (f->firstSector > last) {
            left.insert(left.end(), m_fragments.begin() + static_cast<std::ptrdiff_t>(i), m_fragments.end());
            break;
        }
        if (f->firstSector >= first && Holds(k, *f)) m_claimed.insert(f->firstSector);
        else left.push_back(f);
    }
    m_fragments = std::move(left);
}

// Shares the fragments out, strongest candidate first. The support gathered during the scan merely
// admits a candidate; what it holds is worked out afresh from the fragments still open. Survivors
// gather in m_final over both calls, and the key index starts empty again for PairScan.
void ExFatCandidateSet::Assign() {
    m_candidates.clear();
    SortActive();
    std::vector<Candidate*> active = std::move(m_active);
    m_active.clear();
    for (Candidate* k : active) {
        // A candidate that leans on a fragment already claimed is dropped whole, as another one
        // has explained part of its evidence.
        bool discard = k->fragments.size() > m_fragments.size() ||
                       std::any_of(k->fragments.begin(), k->fragments.end(),
                                   [&](std::uint64_t s) { return m_claimed.count(static_cast<std::int64_t>(s)) != 0; });
        if (!discard) {
            k->fragments.clear();
            k->fragmentLevels.clear();
            k->alignedPositions.clear();
            k->unalignedPositions.clear();
            const std::vector<ExFatDirFragment*> unclaimed = m_fragments;
            for (ExFatDirFragment* f : unclaimed) {
                if (f->IsSizeOutOfBounds(k->GetSectorsPerCluster()) || !Contains(*k, *f)) continue;
                (IsAligned(*k, *f) ? k->alignedPositions : k->unalignedPositions).push_back(static_cast<std::uint64_t>(f->firstSector));
                AttachCheck(*k, *f);
                if (f->IsRoot()) AttachRoot(*k, *f);
            }
            discard = k->alignedPositions.empty() || k->fragments.empty();
        }
        if (discard) {
            m_discarded.insert(KeyOf(*k));
            m_owned.erase(k);
            continue;
        }
        ClaimFragments(*k);
        m_final.push_back(k);
    }
}

// Gives the fragments no candidate claimed a second chance with looser rules: a guess from each
// one alone, and pairs at a minimum of 3 within a narrow window. For i = 20 it covers the indexes
// 12 to 27.
void ExFatCandidateSet::PairScan() {
    const std::vector<ExFatDirFragment*> fragments = m_fragments;
    for (std::size_t i = 0; i < fragments.size(); ++i) {
        ExFatDirFragment& p = *fragments[i];
        if (!(p.flags & ExFatDirFragment::kStartsInsideSet)) InferFromSingle(p);
        if (!p.HasLiveFolders()) continue;
        const std::size_t from = i > 8 ? i - 8 : 0, to = std::min(fragments.size(), i + 8);
        for (std::size_t j = from; j < to; ++j) {
            ExFatDirFragment& q = *fragments[j];
            if (j != i && !(q.flags & ExFatDirFragment::kStartsInsideSet)) InferFromPair(p, q, 3);
        }
    }
}

void ExFatCandidateSet::Dedupe(std::vector<Candidate*>& kept) {
    std::vector<Candidate*> left = std::move(m_final);
    m_final.clear();
    std::stable_sort(left.begin(), left.end(), [](const Candidate* a, const Candidate* b) {
        if (a->evidence != b->evidence) return a->evidence > b->evidence;
        return a->fragments.size() > b->fragments.size();
    });
    while (!left.empty()) {
        Candidate* best = left.front();
        left.erase(left.begin());
        const ExFatSetCopies bestSets = ClaimedSets(*best);
        std::erase_if(left, [&](Candidate* other) {
            // Every folder of the other is one of the best's, or, where the
            // two overlap, a copy of one of its folders: the same volume
            // rebuilt again from copies of its records.
            const bool overlap = Overlaps(*best, *other);
            const bool covered = std::all_of(other->fragmentLevels.begin(), other->fragmentLevels.end(), [&](const auto& e) {
                auto it = best->fragmentLevels.find(e.first);
                // The same sector covers it only at an equal or higher level. Otherwise copies
                // decide, and only between overlapping volumes, so that a copy of the volume
                // elsewhere on the device is kept.
                if (it != best->fragmentLevels.end() && it->second >= e.second) return true;
                const ExFatDirFragment* f = overlap ? FragmentAt(static_cast<std::int64_t>(e.first)) : nullptr;
                return f && bestSets.HoldsAll(*f);
            });
            if (covered) m_owned.erase(other);
            return covered;
        });
        Finalise(*best);
        m_final.push_back(best);
        kept.push_back(best);
    }
}

std::int64_t ExFatCandidateSet::LastUsedSector(const Candidate& k) const {
    const std::uint64_t clusterBytes = std::uint64_t{k.GetSectorsPerCluster()} * k.GetSectorSize();
    if (clusterBytes == 0) return -1;
    std::int64_t last = -1;
    for (std::int64_t sector : k.fragments) {
        const ExFatDirFragment* f = FragmentAt(sector);
        if (!f) continue;
        last = std::max(last, f->LastSector());
        for (const ExFatEntrySet& set : f->liveSets) {
            if (!set.inUse || set.firstCluster < 2 || set.dataLength == 0) continue;
            // Taken as contiguous; a length past the volume's clusters puts
            // the end past the volume, which keeps the candidate whole.
            const std::uint64_t clusters = (set.dataLength - 1) / clusterBytes + 1;
            // At 32,768 bytes per cluster 70,000 bytes need 3 clusters, so a set from cluster 10
            // ends before the first sector of cluster 13. Subtracting 1 before the division rounds
            // up without the overflow that adding first could cause.
            const std::uint64_t end = std::uint64_t{set.firstCluster} + std::min<std::uint64_t>(clusters, 0xFFFFFFFFull);
            const std::int64_t endSector = k.ClusterToSector(static_cast<std::uint32_t>(std::min<std::uint64_t>(end, 0xFFFFFFFFull)));
            last = std::max(last, endSector - 1);
        }
    }
    return last;
}

void ExFatCandidateSet::Finalise(Candidate& k) {
    const bool boot = (k.evidence & (Candidate::kBootSector | Candidate::kBackupBootSector)) != 0;
    // An inferred candidate has no declared end, so the last aligned fragment bounds it; it is
    // read before the loop appends to the same list. Unaligned positions go after the aligned
    // ones, so the list is no longer one ascending run.
    const std::uint64_t end = boot ? k.GetClusterHeapSector() + k.GetVolumeLength()
                                   : (k.alignedPositions.empty() ? 0 : k.alignedPositions.back());
    for (std::uint64_t u : k.unalignedPositions) {
        if (u >= end) break;
        k.alignedPositions.push_back(u);
    }
    k.confirmationCount = static_cast<std::int64_t>(k.fragments.size());
    k.lastUsedSector = LastUsedSector(k);
    auto score = [](bool a, bool b) { return a && b ? 50 : (a || b ? 45 : 10); };
    // Each pair gives 50 for both, 45 for one and 10 for none: one boot sector and one FAT copy
    // make 90, a candidate from fragments alone 20, and the most is 100.
    k.evidenceScore = score(k.evidence & Candidate::kBootSector, k.evidence & Candidate::kBackupBootSector) +
                      score(k.evidence & Candidate::kFirstFat, k.evidence & Candidate::kSecondFat);
    k.SyncBaseFields();
}

ExFatSetCopies ExFatCandidateSet::ClaimedSets(const Candidate& k) const {
    ExFatSetCopies sets;
    for (const auto& [sector, level] : k.fragmentLevels)
        if (const ExFatDirFragment* f = FragmentAt(static_cast<std::int64_t>(sector))) sets.Add(*f);
    return sets;
}

bool ExFatCandidateSet::Overlaps(const Candidate& a, const Candidate& b) {
    const auto end = [](const Candidate& k) {
        // A sum that wraps counts as reaching the end of the number range. Ends are exclusive, so
        // volumes 0 to 1000 and 1000 to 2000 do not overlap.
        const std::uint64_t e = k.GetStartSector() + k.GetVolumeLength();
        return e < k.GetStartSector() ? UINT64_MAX : e;
    };
    return a.GetStartSector() < end(b) && b.GetStartSector() < end(a);
}

// The order matters: the queue must be empty before Assign shortens m_fragments, PairScan works on
// what the first Assign left open, and its new candidates need the second one to get their
// fragments. The pointers in kept stay owned by the set.
void ExFatCandidateSet::Finish(std::vector<Candidate*>& kept) {
    while (m_processed < m_fragments.size()) ProcessOne();
    Assign();
    PairScan();
    Assign();
    Dedupe(kept);
}

bool ExFatCandidateSet::LiveHolders::Hold(std::uint32_t cluster) const {
    // Not the allocation bitmap alone: one left stale by a deletion would
    // hide a deleted folder no present one took.
    return files.Holds(cluster) || folders.Holds(cluster);
}

ExFatCandidateSet::LiveHolders ExFatCandidateSet::LiveHoldersOf(Candidate& k) const {
    LiveHolders live;
    const std::uint64_t room = std::uint64_t{k.GetClusterCount()} * k.GetClusterSize();
    for (const auto& [sector, level] : k.fragmentLevels) {
        const ExFatDirFragment* f = FragmentAt(static_cast<std::int64_t>(sector));
        if (!f) continue;
        for (const ExFatEntrySet& set : f->liveSets) {
            if (!(set.attributes & kFolder)) {
                // A length the volume cannot hold places nothing.
                bool shortOfSize = false;
                const std::unique_ptr<CExFatDataRunList> runs = k.BuildRunList(set, &shortOfSize);
                if (runs && !shortOfSize && !set.clipped && set.dataLength <= room) live.files.AddRuns(*runs);
                continue;
            }
            ForEachFolderCluster(k, set, [&](std::uint32_t c) { live.folders.AddCluster(c); });
        }
    }
    return live;
}

// Goes through the positions in order and gives each fragment's entries a parent identifier: the
// first sector of the folder they belong to, or -1 for the root. Parents need not come first,
// since a fragment of unknown parent takes its own sector, the identifier its folder gets if that
// entry turns up later.
void ExFatCandidateSet::BuildNodes(Candidate& k, std::vector<FileNodePtr>& nodes) {
    const std::int64_t spc = k.GetSectorsPerCluster();
    const auto heap = static_cast<std::int64_t>(k.GetClusterHeapSector());
    const std::int64_t rootSector = k.GetRootCluster() == kUnknownRoot ? -1 : k.ClusterToSector(k.GetRootCluster());
    std::map<std::int64_t, std::int64_t> folderClusters;  // sector of a folder's cluster -> folder id
    std::set<const ExFatDirFragment*> handled;
    std::vector<ExFatDirFragment*> aside;

    // Files whose size was past the volume and whose extents no chain
    // placed end where the next file starts (by index into `nodes`).
    FileStartMarks starts;
    starts.Note(k.GetRootCluster());
    std::vector<std::pair<std::size_t, std::uint32_t>> unplaced;
    // What the present files and folders of the tree hold: a deleted folder
    // whose first cluster one of them holds gets nothing from it.
    const LiveHolders live = LiveHoldersOf(k);
    std::int64_t lostFolderId = -1;  // such folders' identifiers count down from -2
    auto makeNodes = [&](const std::vector<ExFatEntrySet>& sets, std::int64_t parent) {
        for (const ExFatEntrySet& set : sets) {
            // Noted before the node is made, so that a set that yields no node still marks where a
            // file starts.
            starts.Note(set.firstCluster);
            bool cut = false;
            FileNodePtr node = k.MakeNode(set, &cut);
            if (!node) continue;
            if (cut) unplaced.emplace_back(nodes.size(), set.firstCluster);
            const bool folder = (set.attributes & kFolder) != 0;
            const bool lost = folder && !set.inUse && live.Hold(set.firstCluster);
            // An identifier of its own keeps the holder's files from being
            // taken for a lost folder's.
            const std::int64_t id = lost ? --lostFolderId : k.ClusterToSector(set.firstCluster);
            node->SetID(id);
            node->SetParentID(parent);
            nodes.push_back(std::move(node));
            if (!folder || lost) continue;
            ForEachFolderCluster(k, set, [&](std::uint32_t c) { folderClusters.emplace(k.ClusterToSector(c), id); });
        }
    };
    auto parentOf = [&](const ExFatDirFragment& f) -> std::int64_t {
        if (f.firstSector == rootSector) return -1;
        auto it = folderClusters.upper_bound(f.firstSector);
        // With 8 sectors per cluster and a folder cluster at 5,000 a fragment at 5,004 belongs to
        // that folder; one at 5,008 does not, unless that sector has an entry of its own.
        if (it != folderClusters.begin() && f.firstSector < std::prev(it)->first + spc) return std::prev(it)->second;
        return f.firstSector;
    };
    // A folder cluster outside the candidate's tree that repeats sets of it
    // (or of another such cluster) is a copy: its files are listed once.
    ExFatSetCopies listed = ClaimedSets(k);
    auto handle = [&](ExFatDirFragment& f, std::int64_t parent) {
        ForChain(f, [&](ExFatDirFragment& x) {
            if (!handled.insert(&x).second) return;
            if (k.fragmentLevels.count(static_cast<std::uint64_t>(x.firstSector))) {
                makeNodes(x.liveSets, parent);
                makeNodes(x.deletedSets, parent);
                return;
            }
            // Bytes inside a present file's clusters that look like entries
            // (a volume image kept as a file) are that file's bytes, not a
            // folder.
            if (x.firstSector >= heap && live.files.Holds(static_cast<std::uint32_t>(
                                             std::min<std::uint64_t>(x.OwnCluster(heap, spc), kLastDataCluster))))
                return;
            for (const auto* sets : {&x.liveSets, &x.deletedSets}) {
                std::vector<ExFatEntrySet> fresh;
                for (const ExFatEntrySet& set : *sets)
                    if (!listed.Repeat(set)) fresh.push_back(set);
                makeNodes(fresh, parent);
            }
        });
    };
    for (std::uint64_t a : k.alignedPositions) {
        ExFatDirFragment* f = FragmentAt(static_cast<std::int64_t>(a));
        if (!f || handled.count(f)) continue;
        // A later part of a folder waits for the part before it, whose chain walk then lists it
        // under the right parent. Those whose predecessor never came are handled after the loop
        // under their own sector.
        if (f->predecessor && !handled.count(f->predecessor)) {
            aside.push_back(f);
            continue;
        }
        handle(*f, parentOf(*f));
    }
    for (ExFatDirFragment* f : aside)
        if (!handled.count(f)) handle(*f, f->firstSector == rootSector ? -1 : f->firstSector);
    // Has to wait until all starts are noted: a cut file at cluster 100 with the next start at 140
    // is bounded there, and a start noted later could have been nearer.
    for (const auto& [index, first] : unplaced)
        if (auto* p = static_cast<CFatFamilyProperties*>(nodes[index]->GetProperties()))
            BoundAtNextStart(*p, starts.NextAbove(first), k.GetClusterSize());
}
