#include "engine/search/HeldClusterCheck.h"

#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"

#include <algorithm>
#include <deque>
#include <memory>

using Interval = ClusterIntervals::Interval;

namespace {

// Sorts and joins intervals that overlap or touch.
std::vector<Interval> Joined(std::vector<Interval> in) {
    std::sort(in.begin(), in.end(), [](const Interval& a, const Interval& b) { return a.begin < b.begin; });
    std::vector<Interval> out;
    for (const Interval& i : in) {
        if (i.end <= i.begin) continue;
        if (!out.empty() && i.begin <= out.back().end) out.back().end = std::max(out.back().end, i.end);
        else out.push_back(i);
    }
    return out;
}

std::int64_t LengthOf(const std::vector<Interval>& joined) {
    std::int64_t n = 0;
    for (const Interval& i : joined) n += i.end - i.begin;
    return n;
}

// The parts of [begin, end) that sorted, joined intervals cover, appended to `out`.
void IntersectJoined(const std::vector<Interval>& joined, std::int64_t begin, std::int64_t end,
                     std::vector<Interval>& out) {
    auto it = std::upper_bound(joined.begin(), joined.end(), begin,
                               [](std::int64_t at, const Interval& i) { return at < i.begin; });
    if (it != joined.begin()) --it;
    for (; it != joined.end() && it->begin < end; ++it) {
        const std::int64_t b = std::max(begin, it->begin);
        const std::int64_t e = std::min(end, it->end);
        if (b < e) out.push_back({b, e});
    }
}

std::uint64_t NewestTime(const IFileProperties& p) {
    return std::max({p.GetTime1(), p.GetTime2(), p.GetTime3()});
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

std::size_t HeldClusterCheck::Mark(const AllocationCount& allocated) {
    struct Deleted {
        IFileProperties* p = nullptr;
        std::vector<Interval> clusters;
        std::uint64_t newest = 0;
        std::int64_t first = 0;         // the cluster its data starts in
        std::vector<Interval> covered;  // by present files and other deleted ones
        // Which of two claimants is the later one: the newer times; with the
        // same times (a file system that keeps two seconds), the one that
        // starts lower, as a file written into freed clusters starts at the
        // lowest of them. Files alike in both are checked against each other.
        bool Before(const Deleted& o) const { return newest != o.newest ? newest > o.newest : first < o.first; }
        bool Tied(const Deleted& o) const { return newest == o.newest && first == o.first; }
    };
    // A file handed over more than once (nodes sharing their properties) is
    // one file: it never holds its own clusters.
    std::sort(files_.begin(), files_.end(),
              [](const FilePropertiesRef& a, const FilePropertiesRef& b) { return a.get() < b.get(); });
    files_.erase(std::unique(files_.begin(), files_.end(),
                             [](const FilePropertiesRef& a, const FilePropertiesRef& b) { return a.get() == b.get(); }),
                 files_.end());
    std::vector<Interval> present;  // joined once all are in
    std::vector<Deleted> deleted;
    for (const FilePropertiesRef& ref : files_) {
        IFileProperties& p = *ref;
        if (p.GetState() & kStateDeleted) {
            // Past its valid data a file reads as zeros, whatever its clusters hold.
            const std::int64_t bytes = p.IsFolder() ? -1 : std::min(p.GetFileSize(), p.GetValidDataLength());
            Deleted d{&p, {}, NewestTime(p), -1, {}};
            d.clusters = ClustersOf(p, bytes, &d.first);
            if (!d.clusters.empty()) deleted.push_back(std::move(d));
        } else {
            const std::vector<Interval> clusters = ClustersOf(p, -1);
            present.insert(present.end(), clusters.begin(), clusters.end());
        }
    }
    present = Joined(std::move(present));
    // The later first; files that cannot be told apart are checked against
    // each other both ways, so both of two such claimants are marked.
    std::stable_sort(deleted.begin(), deleted.end(), [](const Deleted& a, const Deleted& b) { return a.Before(b); });
    ClusterIntervals newer;
    std::size_t marked = 0;
    for (std::size_t g = 0; g < deleted.size();) {
        std::size_t end = g;
        while (end < deleted.size() && deleted[end].Tied(deleted[g])) ++end;
        ClusterIntervals forward, backward;
        for (std::size_t i = g; i < end; ++i) {
            for (const Interval& c : deleted[i].clusters) forward.Intersect(c.begin, c.end, deleted[i].covered);
            for (const Interval& c : deleted[i].clusters) forward.Insert(c.begin, c.end);
        }
        for (std::size_t i = end; i-- > g;) {
            for (const Interval& c : deleted[i].clusters) backward.Intersect(c.begin, c.end, deleted[i].covered);
            for (const Interval& c : deleted[i].clusters) backward.Insert(c.begin, c.end);
        }
        for (std::size_t i = g; i < end; ++i) {
            Deleted& d = deleted[i];
            for (const Interval& c : d.clusters) {
                newer.Intersect(c.begin, c.end, d.covered);
                IntersectJoined(present, c.begin, c.end, d.covered);
            }
            d.covered = Joined(std::move(d.covered));
            std::int64_t held = LengthOf(d.covered);
            // What no file found covers, the volume's map may give to others.
            if (allocated) {
                std::size_t k = 0;
                for (const Interval& c : d.clusters) {
                    std::int64_t at = c.begin;
                    for (; k < d.covered.size() && d.covered[k].begin < c.end; ++k) {
                        if (d.covered[k].begin > at) held += allocated(at, d.covered[k].begin - at);
                        at = std::max(at, d.covered[k].end);
                    }
                    if (at < c.end) held += allocated(at, c.end - at);
                }
            }
            if (held > 0 && !d.p->IsFolder()) {
                d.p->SetState(static_cast<std::uint16_t>(d.p->GetState() | kStateDamaged));
                d.p->SetHeldClusters(held);
                ++marked;
            }
        }
        for (std::size_t i = g; i < end; ++i)
            for (const Interval& c : deleted[i].clusters) newer.Insert(c.begin, c.end);
        g = end;
    }
    files_.clear();
    return marked;
}
