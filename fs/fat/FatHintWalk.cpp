#include "fs/fat/FatHintWalk.h"

#include "fs/fat/CFATFileProperties.h"
#include "fs/fat/FatDirClusterLinks.h"
#include "fs/fat/FatDirectoryWalker.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t kNoCluster = FatDirectorySectorRecord::kNoCluster;
// FAT12/16 partitions without a known root: root entries are looked for in
// this many bytes before the cluster base.
constexpr std::uint64_t kRootSearchBytes = 0x20000;

struct RecordRange {
    FatDirectoryClusterMap::const_iterator begin, end;
};

// The last cluster a folder read from its own record reached, and the
// long-name entries its read ended with (they may have begun in a cluster
// before it). The folder is kept by its first cluster: a later entry for that
// cluster may replace its node, which then goes.
struct FolderEnd {
    std::uint32_t folderCluster;
    std::uint32_t cluster;
    std::vector<std::uint8_t> run;
};
using FolderEnds = std::vector<FolderEnd>;

RecordRange RecordsFrom(const FatDirectoryClusterMap& records, std::int64_t low, std::int64_t end) {
    return {records.lower_bound({low}), records.lower_bound({end})};
}

std::int64_t PartitionEnd(const FatWalkGeometry& g) {
    const std::uint64_t end = g.startSector + g.totalSectors;
    return end < g.startSector || end > INT64_MAX ? INT64_MAX : static_cast<std::int64_t>(end);
}

// Where the records a walk looks at begin.
std::int64_t LowestRecord(const FatDirectoryWalker& walker) {
    const FatWalkGeometry& g = walker.Geometry();
    const std::uint64_t base = g.clusterBase;
    if (g.fatType == kFat32 || g.hasRoot) return static_cast<std::int64_t>(base);
    const std::uint64_t room = kRootSearchBytes / walker.GetBytesPerSector();
    return base > room ? static_cast<std::int64_t>(base - room) : 0;
}

bool IsFolderOf(const FatDirectoryWalker& walker, const FatDirectorySectorRecord& r) {
    return r.HasDotEntries() && walker.IsClusterAligned(r.sector) && walker.SectorToCluster(r.sector) == r.dotCluster;
}

// A root-directory sector below the cluster base (FAT12/16 without a boot
// sector): its entries go under the root.
void ParseRootSector(FatDirectoryWalker& walker, CFileNode* root, std::int64_t sector, FatFolderQueue& queue) {
    const std::uint32_t bytesPerSector = walker.GetBytesPerSector();
    std::vector<std::uint8_t> buffer(std::max<std::uint32_t>(4096, bytesPerSector));
    IStorageDevice* device = walker.GetDevice();
    if (!device || !device->ReadSectors(buffer.data(), sector, 1)) return;
    FatFolderLists lists;
    walker.ParseEntries(platform::Bytes(buffer.data(), bytesPerSector), root, queue, lists, true, true);
}

// Reads the folder whose first cluster the record is; false when the walk
// was stopped.
bool ReadFolderOfRecord(FatDirectoryWalker& walker, const FatDirectorySectorRecord& r, FatFolderQueue& queue,
                        FolderEnds& ends) {
    FatWalkNodeMap& folders = walker.FolderMap();
    CFileNode*& folder = folders[r.dotCluster];
    if (!folder) folder = walker.KeepLoose(walker.MakeLostDirNode(r.dotCluster, r.dotDotCluster));
    CFileNode* read = folder;
    if (walker.ReadFolder(read, r.dotCluster, queue, false, true)) {
        ends.push_back({r.dotCluster, walker.LastReadCluster(), walker.UnfinishedRun()});
        return true;
    }
    if (walker.GetStatus() == FatDirectoryWalker::kStatusStopped) return false;
    const CFATFileProperties* p = FatPropertiesOf(read);
    if (p && p->IsFolder() && read->GetFileSystemType() == FsType::kFat32 && (p->GetState() & kStateDeleted) != 0)
        return !walker.StartClusterRepair().RetryDeletedFolder(walker, read, queue, true).stopped;
    return true;
}

// Folders that a parent's entry places on a directory cluster whose "." or
// ".." entry is damaged (no record of a folder's start names them): each is
// read from there, its links checked by the read itself. False when the walk
// was stopped.
bool ReadFoldersWithDamagedLinks(FatDirectoryWalker& walker, const FatDirectoryClusterMap& records,
                                 FatFolderQueue& queue, FolderEnds& ends) {
    for (bool more = true; more;) {
        more = false;
        std::vector<std::pair<std::uint32_t, CFileNode*>> unread;
        for (const auto& [cluster, node] : walker.FolderMap())
            if (cluster >= 2 && walker.IsDataCluster(cluster) && !walker.Visited().count(cluster)) {
                const auto r = records.find({walker.ClusterToSector(cluster)});
                if (r != records.end() && !r->HasDotEntries()) unread.emplace_back(cluster, node);
            }
        for (const auto& [cluster, node] : unread) {
            // An earlier read in this round may have replaced the node.
            const auto now = walker.FolderMap().find(cluster);
            if (now == walker.FolderMap().end() || now->second != node || walker.Visited().count(cluster)) continue;
            if (walker.ReadFolder(node, cluster, queue, false, true)) {
                ends.push_back({cluster, walker.LastReadCluster(), walker.UnfinishedRun()});
                more = true;
            } else if (walker.GetStatus() == FatDirectoryWalker::kStatusStopped) {
                return false;
            }
            queue.clear();
        }
    }
    return true;
}

bool IsWithin(const CFileNode* node, const CFileNode* ancestor) {
    for (const CFileNode* n = node; n; n = n->GetParent())
        if (n == ancestor) return true;
    return false;
}

// Every folder without a parent node goes under the folder its parent
// cluster names, or under "Lost Folders".
void AttachOrphans(FatDirectoryWalker& walker, CFileNode* root, CFileNode*& lost) {
    auto lostFolders = [&]() {
        if (!lost) lost = root->AddChild(FatDirectoryWalker::MakeLostFoldersNode().release());
        return lost;
    };
    FatWalkNodeMap& folders = walker.FolderMap();
    for (const auto& [cluster, node] : folders) {
        if (node == root || node->GetParent()) continue;
        const CFATFileProperties* p = FatPropertiesOf(node);
        const std::uint32_t parentCluster = p ? p->GetParentCluster() : kNoCluster;
        CFileNode* parent = nullptr;
        if (parentCluster != kNoCluster) {
            auto it = folders.find(parentCluster);
            // A parent inside this folder's own subtree would close a loop.
            if (it != folders.end() && !IsWithin(it->second, node)) parent = it->second;
        }
        walker.AttachLoose(node, parent ? parent : lostFolders());
    }
}

// Reads the clusters that go on after a piece into `folder`, from piece
// `from` on, with `carry` (the long-name entries the cluster before ended
// with) in front of the first.
void ReadOn(FatDirectoryWalker& walker, CFileNode* folder, std::vector<std::uint8_t> carry,
            const std::vector<DirClusterPiece>& pieces, const std::vector<std::size_t>& next, std::size_t from,
            std::vector<bool>& done, std::vector<std::uint8_t>& buffer) {
    IStorageDevice* device = walker.GetDevice();
    const std::int64_t spc = walker.GetSectorsPerCluster();
    FatFolderQueue queue;
    for (std::size_t j = from; j != kNoPiece && !done[j]; j = next[j]) {
        done[j] = true;
        if (!device || !device->ReadSectors(buffer.data(), walker.ClusterToSector(pieces[j].cluster), spc)) return;
        std::vector<std::uint8_t> joined = std::move(carry);
        joined.insert(joined.end(), buffer.begin(), buffer.end());
        FatFolderLists lists;
        const int pos = walker.ParseEntries(joined, folder, queue, lists, false, true);
        queue.clear();
        const std::size_t rest = joined.size() - static_cast<std::size_t>(pos);
        carry.clear();
        // This cluster may itself end inside a long name.
        if (rest >= 1 && rest <= FatDirectoryWalker::kMaxCarry)
            carry.assign(joined.end() - static_cast<std::ptrdiff_t>(rest), joined.end());
    }
}

// Directory clusters that no folder chain reached. Each goes on after the
// cluster whose long name it completes, or after the full cluster right in
// front of it (FatDirClusterLinks), so a folder whose chain is gone keeps
// its clusters together: after the last cluster read of a folder, or in one
// "DIR<n>" folder of their own from the first of them on.
void LostClusterFolders(FatDirectoryWalker& walker, CFileNode* root, CFileNode*& lost, RecordRange range,
                        const FolderEnds& ends) {
    const std::uint32_t spc = walker.GetSectorsPerCluster();
    std::vector<std::uint8_t> buffer(std::size_t{spc} * walker.GetBytesPerSector());
    const std::int64_t base = static_cast<std::int64_t>(walker.Geometry().clusterBase);
    IStorageDevice* device = walker.GetDevice();
    if (!device) return;
    const auto readCluster = [&](std::uint32_t cluster) {
        return device->ReadSectors(buffer.data(), walker.ClusterToSector(cluster), spc) != 0;
    };
    std::vector<DirClusterPiece> pieces;
    std::vector<std::uint32_t> owners;  // the first clusters of the folders whose ends the pieces are
    for (const FolderEnd& end : ends) {
        if (!readCluster(end.cluster)) continue;
        pieces.push_back(DescribeDirCluster(end.cluster, buffer));
        if (!end.run.empty()) pieces.back().tail = end.run;
        owners.push_back(end.folderCluster);
    }
    const std::size_t folderEnds = pieces.size();
    for (auto it = range.begin; it != range.end; ++it) {
        const FatDirectorySectorRecord& r = *it;
        if (r.sector < base || r.HasDotEntries() || !walker.IsClusterAligned(r.sector)) continue;
        const std::uint32_t cluster = walker.SectorToCluster(r.sector);
        // A present file's bytes that look like entries are that file's.
        if (walker.Visited().count(cluster) || walker.LiveFileClusters().Holds(cluster) || !readCluster(cluster))
            continue;
        pieces.push_back(DescribeDirCluster(cluster, buffer));
    }
    const std::vector<std::size_t> next = LinkDirClusters(pieces, folderEnds);
    std::vector<bool> done(pieces.size(), false), follows(pieces.size(), false);
    for (std::size_t n : next)
        if (n != kNoPiece) follows[n] = true;
    for (std::size_t i = 0; i < folderEnds; ++i) {
        done[i] = true;
        // The folder's node now: an entry read on into an earlier folder may
        // have put another node in its place, and the old one is gone.
        const auto owner = walker.FolderMap().find(owners[i]);
        if (owner != walker.FolderMap().end())
            ReadOn(walker, owner->second, pieces[i].tail, pieces, next, next[i], done, buffer);
    }
    // The first cluster of each run of lost clusters, then any left over
    // (clusters that only go on after each other).
    for (const bool firstOnly : {true, false})
        for (std::size_t i = folderEnds; i < pieces.size(); ++i) {
            if (done[i] || (firstOnly && follows[i])) continue;
            done[i] = true;
            if (!readCluster(pieces[i].cluster)) continue;
            if (!lost) lost = root->AddChild(FatDirectoryWalker::MakeLostFoldersNode().release());
            CFileNode* dir = lost->AddChild(walker.MakeLostDirNode(pieces[i].cluster, kNoCluster).release());
            FatFolderLists lists;
            FatFolderQueue queue;
            const int pos = walker.ParseEntries(buffer, dir, queue, lists, true, true);
            const std::size_t rest = buffer.size() - static_cast<std::size_t>(pos);
            std::vector<std::uint8_t> carry;
            if (rest >= 1 && rest <= FatDirectoryWalker::kMaxCarry)
                carry.assign(buffer.end() - static_cast<std::ptrdiff_t>(rest), buffer.end());
            ReadOn(walker, dir, std::move(carry), pieces, next, next[i], done, buffer);
            // A cluster that only looked like a directory gives no folder.
            if (!dir->GetFirstChild() && lost->RemoveChild(dir)) FileNodeTreePtr empty(dir);
        }
}

void MatchLostFolders(FatDirectoryWalker& walker, CFileNode* root) {
    std::deque<CFileNode*> folders{root};
    while (!folders.empty()) {
        CFileNode* folder = folders.front();
        folders.pop_front();
        walker.StartClusterRepair().MatchLostFolders(walker, folder);
        for (CFileNode* c = folder->GetFirstChild(); c; c = c->GetNextSibling())
            if (c->IsFolderNode()) folders.push_back(c);
    }
}

}  // namespace

FileNodeTreePtr WalkFromHints(FatDirectoryWalker& walker, const FatDirectoryClusterMap& records) {
    CFileSystemNode* root = walker.MakeRoot();
    FatFolderQueue queue;
    if (walker.Geometry().hasRoot) walker.ReadRootDirectory(root, queue, true);
    queue.clear();
    walker.FolderMap()[0] = root;

    const std::int64_t base = static_cast<std::int64_t>(walker.Geometry().clusterBase);
    const RecordRange range = RecordsFrom(records, LowestRecord(walker), PartitionEnd(walker.Geometry()));
    CFileNode* lost = nullptr;
    bool stopped = false;
    FolderEnds ends;
    for (auto it = range.begin; it != range.end && !stopped; ++it) {
        if (it->sector < base)
            ParseRootSector(walker, root, it->sector, queue);
        else if (IsFolderOf(walker, *it))
            stopped = !ReadFolderOfRecord(walker, *it, queue, ends);
        // Folders are read from their own records only, never through the queue.
        queue.clear();
    }
    if (!stopped) stopped = !ReadFoldersWithDamagedLinks(walker, records, queue, ends);
    AttachOrphans(walker, root, lost);
    if (!stopped) {
        LostClusterFolders(walker, root, lost, RecordsFrom(records, base, PartitionEnd(walker.Geometry())), ends);
        MatchLostFolders(walker, root);
    }
    // "Lost Folders" is there only with something in it.
    if (lost && !lost->GetFirstChild() && root->RemoveChild(lost)) FileNodeTreePtr empty(lost);
    return walker.TakeTree();
}
