#include "fs/fat/FatHintWalk.h"

#include "fs/fat/CFATFileProperties.h"
#include "fs/fat/FatDirectoryWalker.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

namespace {

constexpr std::uint32_t kNoCluster = FatDirectorySectorRecord::kNoCluster;
// FAT12/16 partitions without a known root: root entries are looked for in
// this many bytes before the cluster base.
constexpr std::uint64_t kRootSearchBytes = 0x20000;

struct RecordRange {
    FatDirectoryClusterMap::const_iterator begin, end;
};

// A folder whose last cluster read ended inside a long name: the name's
// first entries, waiting for the cluster that holds the rest.
struct UnfinishedName {
    CFileNode* folder;
    std::vector<std::uint8_t> run;
};
using UnfinishedNames = std::vector<UnfinishedName>;

constexpr std::size_t kEntryBytes = 32;
constexpr std::uint8_t kLongNameAttribute = 0x0F;
constexpr std::uint8_t kDeletedMark = 0xE5;

std::uint8_t ShortNameChecksum(const std::uint8_t* name) {
    std::uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
    return sum;
}

// Whether `next` starts with the rest of the long name `run` began: more
// long-name entries of the same checksum (numbered on down where they are
// not deleted), then the short entry that checksum belongs to. A deleted
// short entry has lost its first byte, so its checksum tells nothing: there
// at least one more long-name entry must come first. A run of 20 entries at
// most holds the longest name.
bool CompletesLongName(const std::vector<std::uint8_t>& run, platform::Bytes next) {
    if (run.empty() || run.size() % kEntryBytes != 0) return false;
    const std::uint8_t* last = run.data() + run.size() - kEntryBytes;
    const std::uint8_t checksum = last[13];
    // The number the next entry must carry, 0 for the short entry; -1 unknown.
    int expected = last[0] == kDeletedMark ? -1 : (last[0] & 0x1F) - 1;
    std::size_t entries = run.size() / kEntryBytes;
    for (std::size_t off = 0; off + kEntryBytes <= next.size(); off += kEntryBytes, ++entries) {
        if (entries > 20) return false;
        const platform::Bytes e = next.subspan(off, kEntryBytes);
        if (e[11] == kLongNameAttribute) {
            if (e[13] != checksum) return false;
            if (e[0] != kDeletedMark) {
                if ((e[0] & 0x40) != 0 || (expected >= 0 && (e[0] & 0x1F) != expected)) return false;
                expected = (e[0] & 0x1F) - 1;
            } else if (expected == 0) {
                return false;
            } else if (expected > 0) {
                --expected;
            }
            continue;
        }
        if (expected > 0) return false;
        if (e[0] == kDeletedMark) return off > 0;
        return ShortNameChecksum(e.data()) == checksum;
    }
    return false;
}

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
                        UnfinishedNames& unfinished) {
    FatWalkNodeMap& folders = walker.FolderMap();
    CFileNode*& folder = folders[r.dotCluster];
    if (!folder) folder = walker.KeepLoose(walker.MakeLostDirNode(r.dotCluster, r.dotDotCluster));
    CFileNode* read = folder;
    if (walker.ReadFolder(read, r.dotCluster, queue, false, true)) {
        if (!walker.UnfinishedRun().empty()) unfinished.push_back({read, walker.UnfinishedRun()});
        return true;
    }
    if (walker.GetStatus() == FatDirectoryWalker::kStatusStopped) return false;
    const CFATFileProperties* p = FatPropertiesOf(read);
    if (p && p->IsFolder() && read->GetFileSystemType() == FsType::kFat32 && (p->GetState() & kStateDeleted) != 0)
        return !walker.StartClusterRepair().RetryDeletedFolder(walker, read, queue, true).stopped;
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

// A lost directory cluster that holds the rest of a long name a folder's
// last cluster began is that folder's next cluster: it is read into the
// folder. False when it continues none.
bool ContinueUnfinishedName(FatDirectoryWalker& walker, UnfinishedNames& unfinished, platform::Bytes cluster,
                            FatFolderQueue& queue) {
    for (auto it = unfinished.begin(); it != unfinished.end(); ++it) {
        if (!CompletesLongName(it->run, cluster)) continue;
        std::vector<std::uint8_t> joined = it->run;
        joined.insert(joined.end(), cluster.begin(), cluster.end());
        FatFolderLists lists;
        const int pos = walker.ParseEntries(joined, it->folder, queue, lists, false, true);
        const std::size_t rest = joined.size() - static_cast<std::size_t>(pos);
        // This cluster may itself end inside a long name.
        if (rest >= 1 && rest <= FatDirectoryWalker::kMaxCarry)
            it->run.assign(joined.end() - static_cast<std::ptrdiff_t>(rest), joined.end());
        else
            unfinished.erase(it);
        return true;
    }
    return false;
}

// Directory clusters that no folder chain reached become folders of their
// own, unless they go on with a folder's unfinished long name.
void LostClusterFolders(FatDirectoryWalker& walker, CFileNode* root, CFileNode*& lost, RecordRange range,
                        UnfinishedNames& unfinished) {
    const std::uint32_t spc = walker.GetSectorsPerCluster();
    const std::size_t bytes = std::size_t{spc} * walker.GetBytesPerSector();
    const std::int64_t base = static_cast<std::int64_t>(walker.Geometry().clusterBase);
    std::vector<std::uint8_t> buffer(bytes);
    FatFolderQueue queue;
    for (auto it = range.begin; it != range.end; ++it) {
        const FatDirectorySectorRecord& r = *it;
        if (r.sector < base || r.HasDotEntries() || !walker.IsClusterAligned(r.sector)) continue;
        const std::uint32_t cluster = walker.SectorToCluster(r.sector);
        if (walker.Visited().count(cluster)) continue;
        IStorageDevice* device = walker.GetDevice();
        if (!device || !device->ReadSectors(buffer.data(), r.sector, spc)) continue;
        if (ContinueUnfinishedName(walker, unfinished, buffer, queue)) {
            queue.clear();
            continue;
        }
        if (!lost) lost = root->AddChild(FatDirectoryWalker::MakeLostFoldersNode().release());
        CFileNode* dir = lost->AddChild(walker.MakeLostDirNode(cluster, kNoCluster).release());
        FatFolderLists lists;
        walker.ParseEntries(buffer, dir, queue, lists, true, true);
        queue.clear();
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
    UnfinishedNames unfinished;
    for (auto it = range.begin; it != range.end && !stopped; ++it) {
        if (it->sector < base)
            ParseRootSector(walker, root, it->sector, queue);
        else if (IsFolderOf(walker, *it))
            stopped = !ReadFolderOfRecord(walker, *it, queue, unfinished);
        // Folders are read from their own records only, never through the queue.
        queue.clear();
    }
    AttachOrphans(walker, root, lost);
    if (!stopped) {
        LostClusterFolders(walker, root, lost, RecordsFrom(records, base, PartitionEnd(walker.Geometry())), unfinished);
        MatchLostFolders(walker, root);
    }
    // "Lost Folders" is there only with something in it.
    if (lost && !lost->GetFirstChild() && root->RemoveChild(lost)) FileNodeTreePtr empty(lost);
    return walker.TakeTree();
}
