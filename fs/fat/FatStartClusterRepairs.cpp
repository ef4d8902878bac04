#include "fs/fat/FatStartClusterRepairs.h"

#include <algorithm>

#include "engine/CFileNode.h"
#include "fs/fat/CFATFileProperties.h"
#include "fs/fat/FatDirectoryWalker.h"
#include "fs/fat/FatStartClusterGuess.h"
#include "fs/fat/CDoubleFATTable.h"

namespace {

constexpr std::uint32_t kHalf = 0x10000;
constexpr std::int64_t kExtraBlocks = 50;
constexpr std::int64_t kMaxFolderBytes = 65536 * 32;

// The bytes from a folder's start cluster to the end of the highest cluster
// its chain reaches; one cluster without a FAT. A folder holds at most 65,536
// entries, so a longer chain (a loop) is not followed further.
std::int64_t FolderExtent(const FatDirectoryWalker& walker, std::uint32_t start, std::int64_t clusterBytes) {
    const IFATTable* fat = walker.GetFatTable();
    std::int64_t end = std::int64_t{start} + 1;
    if (fat && walker.IsDataCluster(start) && clusterBytes > 0) {
        std::uint32_t cluster = start;
        for (std::int64_t links = kMaxFolderBytes / clusterBytes; links > 0; --links) {
            cluster = fat->GetEntry(cluster);
            if (!walker.IsDataCluster(cluster)) break;
            end = std::max(end, std::int64_t{cluster} + 1);
        }
    }
    return (end - start) * clusterBytes;
}

std::vector<StartClusterSibling> Describe(const FatDirectoryWalker& walker, const std::vector<CFileNode*>& siblings,
                                          std::int64_t clusterBytes) {
    std::vector<StartClusterSibling> out;
    out.reserve(siblings.size());
    for (const CFileNode* node : siblings) {
        const CFATFileProperties* p = FatPropertiesOf(node);
        if (!p) continue;
        const bool deleted = (p->GetState() & kStateDeleted) != 0;
        // A live folder's chain tells how far it reaches; a deleted one's is gone.
        const std::int64_t size = p->IsFolder() ? (deleted ? 0 : FolderExtent(walker, p->GetStartCluster(), clusterBytes))
                                                : p->GetFileSize();
        out.push_back({deleted, p->IsFolder(), DosSeconds(p->GetTime1()), p->GetStartCluster(), size});
    }
    return out;
}

void Rebuild(FatDirectoryWalker& walker, CFATFileProperties& p, std::int64_t start) {
    p.FreePackedRuns();
    if (start < 0 || start > 0xFFFFFFFF) return;
    walker.AssignDataRuns(p, static_cast<std::uint32_t>(start), true);
}

// Nothing speaks against a deleted entry's own start: the cluster lies in
// the volume and no file holds it now.
bool OwnStartHolds(const FatDirectoryWalker& walker, std::uint32_t cluster) {
    return walker.IsDataCluster(cluster) && !walker.IsClusterInUse(cluster);
}

// A start found for a deleted entry is taken only when it lies in the volume,
// is free and the free clusters from it hold the whole file.
bool CandidateFits(FatDirectoryWalker& walker, std::int64_t candidate, std::int64_t size) {
    if (candidate < 2 || candidate > 0x0FFFFFFF || !OwnStartHolds(walker, static_cast<std::uint32_t>(candidate)))
        return false;
    bool shortOfSize = false;
    const auto runs = walker.BuildDataRuns(static_cast<std::uint32_t>(candidate), size, true, &shortOfSize);
    return runs && !shortOfSize;
}

// The neighbours place a deleted file elsewhere than its entry's cluster,
// which a live file holds, and their start does not hold the file either:
// the entry's cluster may be the low half of another, so nothing of the
// file is located. Listed damaged, with no runs.
void Unplace(CFATFileProperties& p) {
    p.FreePackedRuns();
    p.SetState(static_cast<std::uint16_t>(p.GetState() | kStateDamaged));
    ClusterDoubt doubt = p.GetClusterDoubt();
    doubt.firstHeld = true;
    doubt.guessed = false;
    p.SetClusterDoubt(doubt);
}

}  // namespace

void FatStartClusterRepair::MatchLostFolders(FatDirectoryWalker&, CFileNode* folder) {
    if (!folder) return;
    std::vector<CFileNode*> madeUp, emptyDeleted;
    for (CFileNode* c = folder->GetFirstChild(); c; c = c->GetNextSibling()) {
        const CFATFileProperties* p = FatPropertiesOf(c);
        if (!p || !p->IsFolder()) continue;
        if (p->GetState() & kStateMadeUp)
            madeUp.push_back(c);
        else if ((p->GetState() & kStateDeleted) && !c->GetFirstChild())
            emptyDeleted.push_back(c);
    }
    for (CFileNode* entry : emptyDeleted) {
        CFATFileProperties* wanted = FatPropertiesOf(entry);
        const auto match = std::find_if(madeUp.begin(), madeUp.end(), [&](const CFileNode* found) {
            return (FatPropertiesOf(found)->GetStartCluster() & 0xFFFF) == wanted->GetStartCluster();
        });
        if (match == madeUp.end()) continue;
        CFileNode* found = *match;
        wanted->SetStartCluster(FatPropertiesOf(found)->GetStartCluster());
        // The node that holds the folder's content now carries the entry's
        // name, times and state; the entry's node the made-up properties.
        FilePropertiesRef entryProperties = entry->SharedProperties();
        entry->SetProperties(found->SharedProperties());
        found->SetProperties(std::move(entryProperties));
        madeUp.erase(match);
    }
}

void FatStartClusterRepair::RepairDeletedChildren(FatDirectoryWalker& walker, CFileNode* folder,
                                                  const std::vector<CFileNode*>& siblings) {
    if (!folder || folder->GetFileSystemType() != FsType::kFat32) return;
    const CFATFileProperties* own = FatPropertiesOf(folder);
    if ((own ? own->GetStartCluster() : 0) >= kHalf) return;
    const std::int64_t clusterBytes =
        static_cast<std::int64_t>(walker.GetSectorsPerCluster()) * walker.GetBytesPerSector();
    std::vector<StartClusterSibling> described;
    bool describedYet = false;
    for (CFileNode* child = folder->GetFirstChild(); child; child = child->GetNextSibling()) {
        CFATFileProperties* p = FatPropertiesOf(child);
        if (!p || (p->GetState() & kStateDeleted) == 0) continue;
        const std::uint32_t c = p->GetStartCluster();
        // The entry's own start stays unless the volume speaks against it:
        // its cluster lies past the volume or a file holds it now.
        if (c >= kHalf || OwnStartHolds(walker, c)) continue;
        // An entry without a usable creation time has nothing to compare: left as read.
        const auto time = DosSeconds(p->GetTime1());
        if (!time) continue;
        if (!describedYet) {
            described = Describe(walker, siblings, clusterBytes);
            describedYet = true;
        }
        const std::int64_t guess = ReconstructStartCluster(described, p->GetFileSize(), c, *time, clusterBytes);
        // The neighbours agree with the entry: its own start stays, held.
        if (guess == c) continue;
        if (CandidateFits(walker, guess, p->GetFileSize())) Rebuild(walker, *p, guess);
        else if (walker.IsDataCluster(c)) Unplace(*p);  // a live file holds it
    }
}

FatFolderRetry FatStartClusterRepair::RetryDeletedFolder(FatDirectoryWalker& walker, CFileNode* folder,
                                                         FatFolderQueue& queue, bool includeAll) {
    CFATFileProperties* p = FatPropertiesOf(folder);
    if (!p) return {};
    const std::int64_t c = p->GetStartCluster();
    const std::int64_t tries = c / kHalf + kExtraBlocks;
    for (std::int64_t i = 0; i < tries; ++i) {
        const std::int64_t candidate = c + (i << 16);
        if (candidate > 0x0FFFFFFF) break;  // past the largest FAT32 cluster number
        Rebuild(walker, *p, candidate);
        if (walker.ReadFolder(folder, static_cast<std::uint32_t>(candidate), queue, false, includeAll))
            return {true, false};
        if (walker.GetStatus() == FatDirectoryWalker::kStatusStopped) return {false, true};
    }
    Rebuild(walker, *p, c);  // not found: the runs the entry names
    return {};
}
