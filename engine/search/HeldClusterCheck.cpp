#include "engine/search/HeldClusterCheck.h"

#include "engine/scan/StopToken.h"

#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"
#include "engine/content/CheckPool.h"
#include "engine/content/RunsContentSource.h"

#include <algorithm>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <tuple>

using Interval = ClusterIntervals::Interval;

namespace {

// Sorts and joins intervals that overlap or touch, in place.
std::vector<Interval> Joined(std::vector<Interval> in) {
    std::sort(in.begin(), in.end(), [](const Interval& a, const Interval& b) { return a.begin < b.begin; });
    std::size_t kept = 0;
    for (const Interval& i : in) {
        if (i.end <= i.begin) continue;
        if (kept > 0 && i.begin <= in[kept - 1].end) in[kept - 1].end = std::max(in[kept - 1].end, i.end);
        else in[kept++] = i;
    }
    in.resize(kept);
    return in;
}

std::int64_t LengthOf(const std::vector<Interval>& joined) {
    std::int64_t n = 0;
    for (const Interval& i : joined) n += i.end - i.begin;
    return n;
}

// What the other files claiming a stretch of a deleted file's clusters say
// of it.
enum class Claim : std::uint8_t {
    kAlone,   // no other file found claims it: the allocation map decides
    kShared,  // another deleted file claims it, nothing tells which holds it
    kLost,    // a present file, or a deleted one recorded as changed later, holds it
};

constexpr std::size_t kNoClaimants = SIZE_MAX;

struct Stretch {
    Interval clusters;
    Claim claim;
    std::size_t claimants = kNoClaimants;  // a shared stretch's: who claims it (ClaimSweep::Claimants)
};

struct Entry {
    IFileProperties* p = nullptr;
    bool deleted = false;
    std::vector<Interval> clusters;
    std::int64_t first = -1;  // the cluster its data starts in
    std::int64_t size = 0;
    std::uint64_t created = 0;
    std::uint64_t modified = 0;
    std::int64_t record = -1;  // the file system's record that names it; -1: none
    std::size_t group = 0;    // entries of one group are names of one file
    std::int64_t order = 0;   // the file system's record of its last change; 0: none
    ClusterDoubt doubt;
    std::vector<Stretch> stretches;  // a deleted file's clusters, by what claims them
    bool checked = false;          // its bytes were checked
    ContentCheckResult content;    // what they said
    std::vector<DataRun> runs;     // of a checked file: its runs as read
    std::int64_t valid = 0;        // of a checked file: the bytes its runs hold, the rest reading as zeros
};

void AddStretch(Entry& e, std::int64_t begin, std::int64_t end, Claim claim,
                std::size_t claimants = kNoClaimants) {
    Stretch* last = e.stretches.empty() ? nullptr : &e.stretches.back();
    if (last && last->claim == claim && last->claimants == claimants && last->clusters.end == begin)
        last->clusters.end = end;
    else
        e.stretches.push_back({{begin, end}, claim, claimants});
}

// One file's names share a group: nothing tells them apart. The same first
// cluster, size, creation time to its full precision (present: a file
// system that stores none gives 0, which tells nothing) and modification
// time, and the same record where the file system names files by records
// (NTFS: hard links). Every other file is a group of its own, and so is
// each of a set of such names among which two present ones differ: present
// files that name one another's clusters under other names are
// cross-linked, not one file.
void GroupNames(std::vector<Entry>& entries) {
    using Key = std::tuple<std::int64_t, std::int64_t, std::uint64_t, std::uint64_t, std::int64_t>;
    const auto key = [&](std::size_t i) {
        const Entry& e = entries[i];
        return Key(e.first, e.size, e.created, e.modified, e.record);
    };
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Key ka = key(a), kb = key(b);
        return ka != kb ? ka < kb : a < b;
    });
    const auto named = [&](std::size_t i) { return entries[i].first >= 0 && entries[i].created != 0; };
    std::size_t group = 0;
    for (std::size_t k = 0; k < order.size();) {
        std::size_t end = k + 1;
        while (end < order.size() && named(order[k]) && key(order[end]) == key(order[k])) ++end;
        const char* presentName = nullptr;
        bool crossLinked = false;
        for (std::size_t j = k; j < end; ++j) {
            const IFileProperties& p = *entries[order[j]].p;
            if (entries[order[j]].deleted) continue;
            const char* name = p.GetName() ? p.GetName() : "";
            if (presentName && std::string_view(presentName) != name) crossLinked = true;
            presentName = name;
        }
        for (std::size_t j = k; j < end; ++j) entries[order[j]].group = crossLinked ? group++ : group;
        if (!crossLinked) ++group;
        k = end;
    }
}

// Names that only their times and size join to one file (no record names
// them: FAT, exFAT) may be two files of one size written into one first
// cluster within the same second, the older's bytes gone: the deleted ones
// share a guessed place, whole only when their bytes check. Names of one
// record are one file for certain.
void GuessSharedPlaces(std::vector<Entry>& entries) {
    std::map<std::size_t, std::size_t> names;  // group -> names in it
    for (const Entry& e : entries) ++names[e.group];
    for (Entry& e : entries)
        if (e.deleted && e.record < 0 && names[e.group] > 1) e.doubt.guessed = true;
}

// The sweep over every file's clusters: for each stretch that files claim,
// which of them claim it. Present files crossing another present file get
// shared clusters; deleted files get their stretches.
class ClaimSweep {
public:
    explicit ClaimSweep(std::vector<Entry>& entries) : entries_(entries) {}

    // The entries claiming each shared stretch, by the stretch's index.
    const std::vector<std::vector<std::size_t>>& Claimants() const { return claimants_; }

    // False when the claims were too many to weigh one by one (a volume
    // whose records cross everywhere): then every file that crosses another
    // is marked as sharing all of its clusters.
    bool Run() {
        struct Event {
            std::int64_t at;
            std::size_t entry;
            bool open;
        };
        std::vector<Event> events;
        std::size_t intervals = 0;
        for (const Entry& e : entries_) intervals += e.clusters.size();
        events.reserve(2 * intervals);
        for (std::size_t i = 0; i < entries_.size(); ++i)
            for (const Interval& c : entries_[i].clusters) {
                events.push_back({c.begin, i, true});
                events.push_back({c.end, i, false});
            }
        std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
            return a.at != b.at ? a.at < b.at : a.open < b.open;  // closes first
        });
        // Each file visited once per stretch it is in; past this budget the
        // claims are weighed by whether they cross at all.
        std::int64_t budget = 64 * static_cast<std::int64_t>(events.size()) + (1 << 20);
        std::vector<std::size_t> active;
        std::vector<std::int64_t> opensAtOpen(entries_.size(), 0);
        std::vector<bool> crosses(entries_.size(), false);
        std::int64_t opens = 0;
        bool weighed = true;
        for (std::size_t k = 0; k < events.size();) {
            const std::int64_t at = events[k].at;
            for (; k < events.size() && events[k].at == at; ++k) {
                const Event& e = events[k];
                if (e.open) {
                    crosses[e.entry] = crosses[e.entry] || !active.empty();
                    opensAtOpen[e.entry] = ++opens;
                    active.push_back(e.entry);
                } else {
                    crosses[e.entry] = crosses[e.entry] || opens > opensAtOpen[e.entry];
                    const auto found = std::find(active.begin(), active.end(), e.entry);
                    if (found != active.end()) {
                        *found = active.back();
                        active.pop_back();
                    }
                }
            }
            if (active.empty() || k == events.size() || !weighed) continue;
            budget -= static_cast<std::int64_t>(active.size());
            if (budget < 0) {
                weighed = false;
                continue;
            }
            Weigh(active, at, events[k].at);
        }
        if (weighed) return true;
        claimants_.clear();
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            Entry& e = entries_[i];
            e.stretches.clear();
            e.doubt.shared = 0;
            e.doubt.held = 0;
            for (const Interval& c : e.clusters)
                if (e.deleted) AddStretch(e, c.begin, c.end, crosses[i] ? Claim::kShared : Claim::kAlone);
            if (!e.deleted && crosses[i]) e.doubt.shared = LengthOf(e.clusters);
        }
        return false;
    }

private:
    // The stretch [begin, end) that the `active` entries claim.
    void Weigh(const std::vector<std::size_t>& active, std::int64_t begin, std::int64_t end) {
        const std::int64_t length = end - begin;
        if (active.size() == 1) {
            Entry& e = entries_[active.front()];
            if (e.deleted) AddStretch(e, begin, end, Claim::kAlone);
            return;
        }
        // Groups of the present and of the deleted claimants, and the one
        // deleted group the file system recorded as changed last, when every
        // deleted claimant has such a record and one group alone is the last.
        groupsPresent_.clear();
        groupsDeleted_.clear();
        std::int64_t latest = 0;
        bool ordered = true;
        for (std::size_t i : active) {
            const Entry& e = entries_[i];
            (e.deleted ? groupsDeleted_ : groupsPresent_).push_back(e.group);
            if (e.deleted) {
                ordered = ordered && e.order > 0;
                latest = std::max(latest, e.order);
            }
        }
        for (auto* groups : {&groupsPresent_, &groupsDeleted_}) {
            std::sort(groups->begin(), groups->end());
            groups->erase(std::unique(groups->begin(), groups->end()), groups->end());
        }
        std::size_t lastGroup = SIZE_MAX;
        if (ordered && groupsDeleted_.size() > 1)
            for (std::size_t i : active) {
                const Entry& e = entries_[i];
                if (!e.deleted || e.order != latest) continue;
                if (lastGroup != SIZE_MAX && lastGroup != e.group) {
                    lastGroup = SIZE_MAX;
                    break;
                }
                lastGroup = e.group;
            }
        std::size_t claimants = kNoClaimants;
        if (groupsPresent_.empty() && groupsDeleted_.size() > 1 && lastGroup == SIZE_MAX) {
            claimants = claimants_.size();
            claimants_.push_back(active);
        }
        for (std::size_t i : active) {
            Entry& e = entries_[i];
            const bool ownPresent = std::binary_search(groupsPresent_.begin(), groupsPresent_.end(), e.group);
            const std::size_t otherPresent = groupsPresent_.size() - (ownPresent ? 1 : 0);
            if (!e.deleted) {
                if (otherPresent > 0) e.doubt.shared += length;
                continue;
            }
            // A present name of the same file holds its own clusters.
            if (ownPresent) continue;
            if (otherPresent > 0) AddStretch(e, begin, end, Claim::kLost);
            else if (groupsDeleted_.size() == 1) AddStretch(e, begin, end, Claim::kAlone);
            else if (lastGroup == SIZE_MAX) AddStretch(e, begin, end, Claim::kShared, claimants);
            else AddStretch(e, begin, end, lastGroup == e.group ? Claim::kAlone : Claim::kLost);
        }
    }

    std::vector<Entry>& entries_;
    std::vector<std::size_t> groupsPresent_, groupsDeleted_;
    std::vector<std::vector<std::size_t>> claimants_;
};

// Whether a deleted file claims clusters another deleted file claims too,
// with nothing recorded to order them: then its own bytes decide.
bool ClaimsShared(const Entry& e) {
    return std::any_of(e.stretches.begin(), e.stretches.end(),
                       [](const Stretch& s) { return s.claimants != kNoClaimants; });
}

bool ChecksWhole(const Entry& e) { return e.checked && e.content.verdict == ContentVerdict::kWhole; }

// The bytes of every deleted file with a shared claim, as they would be
// written, checked as the format they open with; each file once: names of
// one file with the same runs and valid length share the first one's check.
// The checks run on the check pool's threads, the caller waiting for them
// with no lock held; their answers are taken in the files' order, so the
// result is a serial run's. A stop ends every check at once: the file whose
// check it cut short and every file after it stay unchecked, as in a
// serial run stopped there. False when a stop ended the checks: then no
// answer may decide a claim, for a file checked before the stop would take
// the clusters of one the stop left unchecked.
bool CheckClaimants(std::vector<Entry>& entries, const HeldClusterCheck::StartBytes& starts,
                    std::int64_t clusterBytes) {
    if (!starts.readAt || !starts.carving.contentCheck || clusterBytes <= 0) return true;
    const StopToken* stop = starts.stop.get();
    struct Answer {
        ContentCheckResult content;
        bool cut = false;  // the stop came before the check ended
    };
    // The checks to make, each file's runs read here, on the caller's thread.
    struct Claimant {
        std::size_t entry;
        std::vector<DataRun> runs;
        std::int64_t valid;
        std::size_t check;  // index of the check whose answer it takes
    };
    struct Check {
        std::vector<DataRun> runs;
        std::int64_t size, valid;
    };
    std::vector<Claimant> claimants;
    std::vector<Check> checks;
    std::map<std::size_t, std::size_t> latestOfGroup;  // group -> its latest check
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (!e.deleted || e.p->IsFolder() || !ClaimsShared(e)) continue;
        // A compressed or encrypted file's clusters hold its stored form, not
        // its bytes: read as they lie, they say nothing of it.
        if (e.p->GetAttributes() & (kAttrCompressed | kAttrEncrypted)) continue;
        const std::unique_ptr<IDataRunList> runs = e.p->CreateDataRunList();
        if (!runs || runs->IsResident()) continue;
        const std::int64_t valid = std::min(e.size, e.p->GetValidDataLength());
        // A name of a file checked before, with the same runs and valid
        // length, takes that check's answer (the group's latest check, as a
        // serial run kept it).
        const auto done = latestOfGroup.find(e.group);
        std::size_t check = checks.size();
        if (done != latestOfGroup.end() && checks[done->second].runs == runs->Runs() &&
            checks[done->second].valid == valid) {
            check = done->second;
        } else {
            checks.push_back({runs->Runs(), e.size, valid});
            latestOfGroup.insert_or_assign(e.group, check);
        }
        claimants.push_back({i, runs->Runs(), valid, check});
    }
    if (checks.empty()) return true;
    if (stop && stop->IsStopped()) return false;
    const auto checkOne = [&starts, stop, clusterBytes](const Check& c) {
        Answer answer;
        if (stop && stop->IsStopped()) {
            answer.cut = true;
            return answer;
        }
        RunsContentSource bytes(c.runs, clusterBytes, c.size, c.valid, starts.readAt);
        answer.content = starts.carving.CheckContent(bytes, stop);
        // A check the stop cut short said nothing of the file.
        answer.cut = stop && stop->IsStopped();
        return answer;
    };
    std::vector<Answer> got;
    got.reserve(checks.size());
    if (CheckPool::OnAPoolThread()) {
        // A pool thread waiting for the pool could wait for itself.
        for (const Check& c : checks) got.push_back(checkOne(c));
    } else {
        std::vector<std::future<Answer>> answers;
        answers.reserve(checks.size());
        for (const Check& c : checks) answers.push_back(CheckPool::Shared().Run([&checkOne, &c] { return checkOne(c); }));
        // Every job reads `checks` and `starts`: all of them end before
        // either goes, whatever one of them threw.
        for (const std::future<Answer>& answer : answers) answer.wait();
        for (std::future<Answer>& answer : answers) got.push_back(answer.get());
    }
    for (const Claimant& c : claimants) {
        const Answer& answer = got[c.check];
        if (answer.cut) return false;
        Entry& e = entries[c.entry];
        e.content = answer.content;
        e.checked = true;
        e.runs = c.runs;
        e.valid = c.valid;
    }
    return true;
}

// The first `clusters` clusters of `runs`, in order, with runs that follow
// on one another joined: two files whose cut runs are equal read the same
// bytes over them.
std::vector<DataRun> RunsCut(const std::vector<DataRun>& runs, std::int64_t clusters) {
    std::vector<DataRun> out;
    for (const DataRun& r : runs) {
        if (clusters <= 0) break;
        if (r.length <= 0) continue;
        const DataRun piece{r.start, std::min(r.length, clusters)};
        clusters -= piece.length;
        DataRun* last = out.empty() ? nullptr : &out.back();
        if (last && last->IsSparse() == piece.IsSparse() &&
            (piece.IsSparse() || (last->start <= INT64_MAX - last->length && last->start + last->length == piece.start)))
            last->length += piece.length;
        else
            out.push_back(piece);
    }
    if (clusters > 0) out.clear();  // the runs do not reach that far: nothing to compare
    return out;
}

// Whether `outer`'s bytes begin with all of `inner`'s: the same clusters in
// the same order over inner's size, both holding their data that far.
bool BeginsWith(const Entry& outer, const Entry& inner, std::int64_t clusterBytes) {
    if (inner.size <= 0 || inner.size >= outer.size || inner.valid < inner.size || outer.valid < inner.size)
        return false;
    const std::int64_t clusters = inner.size / clusterBytes + (inner.size % clusterBytes ? 1 : 0);
    const std::vector<DataRun> cut = RunsCut(inner.runs, clusters);
    return !cut.empty() && cut == RunsCut(outer.runs, clusters);
}

// Whether `outer`'s bytes, read over the clusters of `inner` (whose bytes
// check whole), check up to inner's size as well: whole, or its format
// ending within inner's size with bytes after it that nothing knows.
bool ChecksTo(const Entry& outer, const Entry& inner) {
    if (ChecksWhole(outer)) return true;
    const ContentCheckResult& c = outer.content;
    return outer.checked && c.verdict == ContentVerdict::kStructureOnly && c.unknownTailAt >= 0 &&
           c.unknownTailAt <= inner.size && c.format == inner.content.format;
}

// Of two claimants whose bytes both check, the one whose bytes open with all
// of the other's, a complete file of its format, has the format's end at the
// other's size, not at its own: what follows there is no part of it that
// its check could see (a decoder stops at its end marker). It does not check
// as a whole file of its stated size, from the other's end on; the other,
// whose bytes end where its record says, keeps its verdict.
void EndsAtTheirSizes(std::vector<Entry>& entries, const std::vector<std::vector<std::size_t>>& claimants,
                      std::int64_t clusterBytes) {
    std::vector<std::pair<std::size_t, std::int64_t>> cut;  // entry, where its format ends
    std::set<std::pair<std::size_t, std::size_t>> weighed;  // pairs of claimants, each weighed once
    for (const std::vector<std::size_t>& who : claimants)
        for (std::size_t outer : who) {
            if (!entries[outer].checked) continue;
            for (std::size_t inner : who) {
                if (entries[inner].group == entries[outer].group || !ChecksWhole(entries[inner])) continue;
                if (!ChecksTo(entries[outer], entries[inner])) continue;
                if (!weighed.emplace(outer, inner).second) continue;
                if (BeginsWith(entries[outer], entries[inner], clusterBytes))
                    cut.emplace_back(outer, entries[inner].size);
            }
        }
    // Decided on the verdicts as checked, then set: the order of the
    // claimants never changes who holds.
    for (const auto& [outer, at] : cut) {
        ContentCheckResult& content = entries[outer].content;
        if (content.verdict == ContentVerdict::kBroken) {
            content.stopsAt = std::min(content.stopsAt, at);
            continue;
        }
        content.verdict = ContentVerdict::kBroken;
        content.stopsAt = at;
        content.endsAt = content.unknownTailAt = -1;
    }
}

// The claims on shared stretches that the claimants' bytes decide: the one
// whose bytes check holds a stretch when no other claimant's do; one whose
// bytes do not check gives it up to another that checks. Both or neither
// checking leaves the stretch shared. A file's name never decides.
void WeighContents(std::vector<Entry>& entries, const std::vector<std::vector<std::size_t>>& claimants) {
    for (Entry& e : entries)
        for (Stretch& s : e.stretches) {
            if (s.claimants == kNoClaimants) continue;
            const auto& who = claimants[s.claimants];
            const bool otherWhole = std::any_of(who.begin(), who.end(), [&](std::size_t c) {
                return entries[c].group != e.group && ChecksWhole(entries[c]);
            });
            if (ChecksWhole(e) && !otherWhole) s.claim = Claim::kAlone;
            else if (!ChecksWhole(e) && otherWhole) s.claim = Claim::kLost;
        }
}

}  // namespace

void HeldClusterCheck::Add(IFileProperties* properties) {
    if (properties) files_.push_back(FilePropertiesRef::Share(properties));
}

void HeldClusterCheck::AddTree(const CFileNode& root) {
    std::deque<const CFileNode*> queue{&root};
    while (!queue.empty()) {
        const CFileNode* node = queue.front();
        queue.pop_front();
        for (const CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) queue.push_back(c);
        if (node != &root) Add(node->GetProperties());
    }
}

std::vector<Interval> HeldClusterCheck::ClustersOf(IFileProperties& p, std::int64_t bytes, std::int64_t* first) const {
    std::vector<Interval> out;
    if (first) *first = -1;
    const std::unique_ptr<IDataRunList> runs = p.CreateDataRunList();
    if (!runs || runs->IsResident()) return out;
    const bool cut = clusterBytes_ > 0 && bytes >= 0;
    std::int64_t wanted = cut ? bytes / clusterBytes_ + (bytes % clusterBytes_ ? 1 : 0) : INT64_MAX;
    for (const DataRun& r : runs->Runs()) {
        if (wanted <= 0) break;
        if (r.length <= 0) continue;
        const std::int64_t length = std::min(r.length, wanted);
        wanted -= length;
        // Sparse runs take no cluster; runs the numbering cannot hold are
        // no one's clusters.
        if (r.IsSparse() || r.start < 0 || r.start > INT64_MAX - length) continue;
        if (first && *first < 0) *first = r.start;
        out.push_back({r.start, r.start + length});
    }
    return Joined(std::move(out));
}

HeldClusterCheck::Result HeldClusterCheck::Mark(const AllocationCount& allocated) {
    // A file handed over more than once (nodes sharing their properties) is
    // one file: it never holds its own clusters.
    std::sort(files_.begin(), files_.end(),
              [](const FilePropertiesRef& a, const FilePropertiesRef& b) { return a.get() < b.get(); });
    files_.erase(std::unique(files_.begin(), files_.end(),
                             [](const FilePropertiesRef& a, const FilePropertiesRef& b) { return a.get() == b.get(); }),
                 files_.end());
    std::vector<Entry> entries;
    entries.reserve(files_.size());
    for (const FilePropertiesRef& ref : files_) {
        IFileProperties& p = *ref;
        Entry e;
        e.p = &p;
        e.deleted = (p.GetState() & kStateDeleted) != 0;
        // Past its valid data a deleted file reads as zeros, whatever its
        // clusters hold; a present file holds all of its extents.
        const std::int64_t bytes =
            !e.deleted || p.IsFolder() ? -1 : std::min(p.GetFileSize(), p.GetValidDataLength());
        e.clusters = ClustersOf(p, bytes, &e.first);
        e.order = p.GetChangeOrder();
        e.size = p.GetFileSize();
        e.created = p.GetTime1();
        e.modified = p.GetTime2();
        e.record = p.GetRecordKey();
        // What the file system's walk learnt of its place stays (a mark
        // left by an earlier Mark for being deleted is not a guess).
        const ClusterDoubt had = p.GetClusterDoubt();
        e.doubt.guessed = had.guessed && !had.recordsOnly;
        if (!e.clusters.empty()) entries.push_back(std::move(e));
    }
    GroupNames(entries);
    GuessSharedPlaces(entries);
    ClaimSweep sweep(entries);
    if (sweep.Run()) {
        // A stop leaves every shared claim shared.
        if (CheckClaimants(entries, starts_, clusterBytes_)) {
            EndsAtTheirSizes(entries, sweep.Claimants(), clusterBytes_);
            WeighContents(entries, sweep.Claimants());
        }
    }

    Result result;
    for (Entry& e : entries) {
        if (e.p->IsFolder()) continue;
        if (e.deleted) {
            // Without a map, nothing tells that the clusters no file found
            // holds are still free.
            e.doubt.unchecked = !allocated;
            // A deleted file's records say where it was, not that its bytes
            // are still there: only its bytes can say it is whole. A shared
            // claim leaves its place to them as a guess does.
            e.doubt.recordsOnly = !e.doubt.guessed && !ClaimsShared(e);
            e.doubt.guessed = true;
            e.doubt.contentRan = e.checked;
            e.doubt.content = e.content;
            for (const Stretch& s : e.stretches) {
                const std::int64_t length = s.clusters.end - s.clusters.begin;
                const bool holdsFirst = s.clusters.begin <= e.first && e.first < s.clusters.end;
                if (s.claim == Claim::kLost) {
                    e.doubt.held += length;
                    e.doubt.firstHeld = e.doubt.firstHeld || holdsFirst;
                    continue;
                }
                if (holdsFirst && allocated) e.doubt.firstHeld = allocated(e.first, 1).value_or(0) > 0;
                // What no file found holds, the volume's map may give to others.
                const std::optional<std::int64_t> inUse =
                    allocated ? allocated(s.clusters.begin, length) : std::optional<std::int64_t>();
                if (!inUse) e.doubt.unchecked = true;
                const std::int64_t held = std::clamp<std::int64_t>(inUse.value_or(0), 0, length);
                e.doubt.held += held;
                if (s.claim == Claim::kShared) e.doubt.shared += length - held;
            }
            result.unchecked += e.doubt.unchecked;
        }
        if (!e.doubt.Any()) {
            if (e.doubt.guessed || e.doubt.contentRan) e.p->SetClusterDoubt(e.doubt);
            continue;
        }
        const std::uint16_t state = e.p->GetState();
        e.doubt.setDamaged = (state & kStateDamaged) == 0;
        e.p->SetClusterDoubt(e.doubt);
        e.p->SetState(static_cast<std::uint16_t>(state | kStateDamaged));
        ++result.marked;
    }
    files_.clear();
    return result;
}
