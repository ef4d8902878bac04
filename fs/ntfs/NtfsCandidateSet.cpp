#include "fs/ntfs/NtfsCandidateSet.h"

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
