#include "engine/builder/CEvaluation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/search/CSearchedPartitionInfo.h"

void CEvaluation::Init(std::int64_t deviceSectors, int option) {
    deviceSectors_ = deviceSectors;
    option_ = option;
}

bool CEvaluation::AddCandidate(CSearchedPartitionInfo* partition) {
    if (partition) candidates_.push_back(partition);
    return true;
}

void CEvaluation::Clear() {
    candidates_.clear();
}

namespace {

// Evidence values come from disk: the sum saturates instead of wrapping.
std::int64_t RawScore(const CSearchedPartitionInfo& p) {
    std::int64_t weighted = 0, sum = 0, raw = 0;
    if (__builtin_mul_overflow(p.confirmationCount, std::int64_t{50}, &weighted) ||
        __builtin_add_overflow(p.evidenceScore, weighted, &sum) ||
        __builtin_add_overflow(sum, p.typeMatchCount, &raw))
        return p.confirmationCount < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return raw;
}

struct Range {
    std::int64_t begin;
    std::int64_t end;  // exclusive
};

// The candidate's range; none when start is negative, its size is not
// positive or the end does not fit in 64 bits.
bool CandidateRange(const CSearchedPartitionInfo& p, Range* out) {
    std::int64_t end = 0;
    if (p.GetStartSector() < 0 || p.GetTotalSectors() <= 0 || !p.GetEndSector(&end)) return false;
    *out = {p.GetStartSector(), end};
    return true;
}

// Index of the free range that holds r entirely, or -1.
int HoldingRange(const std::vector<Range>& free, const Range& r) {
    for (std::size_t i = 0; i < free.size(); ++i)
        if (r.begin >= free[i].begin && r.end <= free[i].end) return static_cast<int>(i);
    return -1;
}

bool WithinWholeDevice(const CSearchedPartitionInfo& p, std::int64_t deviceSectors) {
    // |total - device| x 512 <= 16 MiB, i.e. a difference of at most 32768 sectors.
    const std::int64_t limitSectors = CEvaluation::kWholeDeviceSlackBytes / 512;
    std::int64_t diff = 0;
    if (__builtin_sub_overflow(p.GetTotalSectors(), deviceSectors, &diff)) return false;
    return diff >= -limitSectors && diff <= limitSectors;
}

// A candidate whose claimed length runs over the start of another that is
// placed by evidence of its own (a volume made on a larger device, then put
// into a smaller partition, followed by the next volume) ends where that one
// starts, when its own folders and in-use files all lie before it. Both can
// then be chosen.
void ClipOverlongClaims(const std::vector<CSearchedPartitionInfo*>& candidates) {
    for (CSearchedPartitionInfo* a : candidates) {
        Range ra{};
        if (!CandidateRange(*a, &ra)) continue;
        const std::int64_t lastUsed = a->LastUsedSector();
        if (lastUsed < ra.begin) continue;
        std::int64_t cut = ra.end;
        for (const CSearchedPartitionInfo* b : candidates) {
            if (b == a || !b->HasOwnStartEvidence()) continue;
            const std::int64_t start = b->GetStartSector();
            if (start > lastUsed && start < cut) cut = start;
        }
        if (cut < ra.end) a->SetTotalSectors(cut - ra.begin);
    }
}

}  // namespace

void CEvaluation::Evaluate() {
    ClipOverlongClaims(candidates_);
    std::int64_t best = 0;
    for (auto* p : candidates_) best = std::max(best, RawScore(*p));
    const double divisor = best >= 2 ? std::log(static_cast<double>(best)) : 1.0;
    for (auto* p : candidates_) {
        const std::int64_t raw = RawScore(*p);
        const double x = raw >= 2 ? std::log(static_cast<double>(raw)) : static_cast<double>(raw);
        p->score = x / divisor;
    }
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [](const CSearchedPartitionInfo* a, const CSearchedPartitionInfo* b) { return a->score > b->score; });

    // Greedy choice of non-overlapping candidates.
    std::vector<Range> free{{0, std::max<std::int64_t>(deviceSectors_, 0)}};
    std::vector<CSearchedPartitionInfo*> working = candidates_;
    int chosen = 0;
    for (;;) {
        CSearchedPartitionInfo* pick = nullptr;
        Range pickRange{};
        int holder = -1;
        for (auto* p : working) {
            Range r{};
            if (!CandidateRange(*p, &r)) continue;
            const int h = HoldingRange(free, r);
            if (h < 0 || !(p->score > 0.0)) continue;
            if (!pick || p->score > pick->score) {
                pick = p;
                pickRange = r;
                holder = h;
            }
        }
        if (!pick) break;
        pick->selected = 1;
        ++chosen;
        working.erase(std::find(working.begin(), working.end(), pick));
        const Range whole = free[static_cast<std::size_t>(holder)];
        free.erase(free.begin() + holder);
        if (pickRange.end < whole.end) free.insert(free.begin() + holder, Range{pickRange.end, whole.end});
        if (whole.begin < pickRange.begin) free.insert(free.begin() + holder, Range{whole.begin, pickRange.begin});
        std::erase_if(working, [&](const CSearchedPartitionInfo* p) {
            Range r{};
            return !CandidateRange(*p, &r) || HoldingRange(free, r) < 0;
        });
    }

    if (chosen == 0 && !candidates_.empty()) candidates_.front()->selected = 1;
    if (chosen == 1 && candidates_.size() > 1 && candidates_[0]->score - candidates_[1]->score <= kRunnerUpMargin)
        candidates_[1]->selected = 1;

    for (std::size_t j = 0; j < candidates_.size(); ++j) {
        CSearchedPartitionInfo* p = candidates_[j];
        if (!WithinWholeDevice(*p, deviceSectors_)) continue;
        if (j == 0) break;
        p->wholeDeviceMark = 1;
        p->selected = 1;
        if (j >= 2) {
            candidates_.erase(candidates_.begin() + static_cast<std::ptrdiff_t>(j));
            p->score = candidates_[1]->score;
            candidates_.insert(candidates_.begin() + 1, p);
        }
        break;
    }
    evaluated_ = true;
}

int CEvaluation::GetResult(std::vector<CSearchedPartitionInfo*>& out) {
    if (!evaluated_) Evaluate();
    std::size_t limit = 1;
    if (option_) {
        limit = 4;
    } else {
        for (std::size_t j = 1; j < candidates_.size(); ++j)
            if (candidates_[j]->wholeDeviceMark) limit = 2;
    }
    int appended = 0;
    for (auto* p : candidates_) {
        if (out.size() >= limit) break;
        if (p->selected == 1) {
            out.push_back(p);
            ++appended;
        }
    }
    return appended;
}
