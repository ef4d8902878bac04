#include "fs/ntfs/NtfsCandidateSet.h"

#include <algorithm>

CSearchedNTFSPartitionInfo* NtfsCandidateSet::Insert(std::unique_ptr<CSearchedNTFSPartitionInfo> candidate) {
    if (!candidate) return nullptr;
    CSearchedNTFSPartitionInfo* raw = candidate.get();
    candidates_.emplace(KeyOf(*raw), std::move(candidate));
    return raw;
}

void NtfsCandidateSet::ForEachEqual(const CSearchedNTFSPartitionInfo& like,
                                    const std::function<void(CSearchedNTFSPartitionInfo&)>& f) {
    auto [from, to] = candidates_.equal_range(KeyOf(like));
    for (auto it = from; it != to; ++it) f(*it->second);
}

void NtfsCandidateSet::AppendTo(std::vector<CSearchedPartitionInfo*>& out) const {
    for (const auto& [key, candidate] : candidates_) out.push_back(candidate.get());
}

bool CandidateFlagUpdater::Merge(const CSearchedNTFSPartitionInfo& like, std::int32_t set, std::int32_t clear) {
    auto& map = set_.Entries();
    auto [it, to] = map.equal_range(NtfsCandidateSet::KeyOf(like));
    const bool found = it != to;
    while (it != to) {
        // `like` may itself be held: read nothing of it once it may be gone.
        CSearchedNTFSPartitionInfo& c = *it->second;
        c.evidenceFlags = (c.evidenceFlags & ~clear) | set;
        it = c.evidenceFlags == 0 ? map.erase(it) : std::next(it);
    }
    return found;
}

bool CandidateFlagUpdater::MergeIndexCandidate(const CSearchedNTFSPartitionInfo& like) {
    bool found = false;
    set_.ForEachEqual(like, [&found](CSearchedNTFSPartitionInfo& c) {
        c.evidenceFlags |= kNtfsIndexBuffer;
        ++c.confirmationCount;
        found = true;
    });
    return found;
}

void CandidateFlagUpdater::MergeOrInsert(std::unique_ptr<CSearchedNTFSPartitionInfo> candidate, std::int32_t set) {
    if (!candidate) return;
    if (!Merge(*candidate, set, 0)) set_.Insert(std::move(candidate));
}

void DropUnplacedInsidePlacedVolumes(NtfsCandidateSet& set) {
    constexpr std::int32_t kPlacing = kNtfsPrimaryBootSector | kNtfsBackupBootSector | kNtfsMftAndMirrorAgree |
                                      kNtfsMftAtOwnLcn | kNtfsMftAtMirrorLcn;
    struct Range {
        std::int64_t begin, end;
    };
    std::vector<Range> placed;
    for (const auto& [key, c] : set.Entries()) {
        std::int64_t end = 0;
        if (c->HasFlag(kNtfsPrimaryBootSector) && c->HasOwnStartEvidence() && c->GetTotalSectors() > 0 &&
            !__builtin_add_overflow(c->GetClusterBaseSector(), c->GetTotalSectors(), &end))
            placed.push_back({c->GetClusterBaseSector(), end});
    }
    if (placed.empty()) return;
    std::erase_if(set.Entries(), [&](const auto& entry) {
        const CSearchedNTFSPartitionInfo& c = *entry.second;
        if (c.evidenceFlags & kPlacing) return false;
        const std::int64_t start = c.GetClusterBaseSector();
        return std::any_of(placed.begin(), placed.end(),
                           [start](const Range& r) { return start > r.begin && start < r.end; });
    });
}
