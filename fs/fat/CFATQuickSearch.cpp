/*
 * Searches a device that holds one FAT volume starting at sector 0. Search takes the first boot
 * sector, or else the backup, that CheckBootSector confirms against the FAT copies, then derives
 * the volume geometry and loads the FAT. Walk reads the root and works through a queue of folders,
 * while the nodes found are held back until their clusters have been marked and then go to the
 * scan's builder. The outcome is kept in m_partition, m_refusal and the counters, which each
 * search with valid arguments resets.
 */
#include "fs/fat/CFATQuickSearch.h"

#include "engine/CFileNode.h"
#include "engine/builder/IDirectoryTreeBuilder.h"
#include "engine/builder/MarkedHandOver.h"
#include "engine/scan/IProgress.h"
#include "engine/search/HeldClusterCheck.h"
#include "fs/fat/CDoubleFATTable.h"
#include "fs/fat/CFATDBR.h"
#include "fs/fat/CFATFileProperties.h"
#include "fs/fat/CFATTables.h"
#include "fs/fat/FatDirectoryWalker.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kBootBufferBytes = 4096;
constexpr std::uint32_t kFatKindNone = 9;

// Large enough for one sector of the device, whatever its sector size.
std::size_t BufferBytes(std::uint32_t sectorSize) { return std::max<std::size_t>(kBootBufferBytes, sectorSize); }

// Reads one sector and checks it as the boot sector of a partition at sector 0.
bool ReadBootSector(IStorageDevice* device, std::int64_t sector, std::vector<std::uint8_t>& buffer,
                    std::int32_t* fatKind) {
    std::fill(buffer.begin(), buffer.end(), 0);
    if (!device->ReadSectors(buffer.data(), sector, 1)) return false;
    // The start is 0 for the backup as well: its reserved count is measured from the start of the
    // volume, not from the sector where the backup lies.
    return CFATQuickSearch::CheckBootSector(platform::Bytes(buffer.data(), device->GetSectorSize()), 0, device,
                                            fatKind);
}

// Why neither boot sector (the first, the FAT32 backup) was taken: none is a
// FAT boot sector, or one is but the device ends inside the FAT copies it
// places, or its FAT copies do not start like a FAT.
QuickRefusal WhyNoBootSector(IStorageDevice* device, std::vector<std::uint8_t>& buffer) {
    const std::uint32_t sectorSize = device->GetSectorSize();
    for (const std::int64_t sector : {std::int64_t{0}, CFATQuickSearch::kBackupBootSector}) {
        std::fill(buffer.begin(), buffer.end(), 0);
        if (!device->ReadSectors(buffer.data(), sector, 1)) continue;
        const CFATDBR dbr(platform::Bytes(buffer.data(), sectorSize), sectorSize);
        // The first sector that types as FAT decides the answer; the backup is looked at when
        // sector 0 is unreadable or not FAT.
        if (!dbr.IsFAT()) continue;
        // With 32 reserved sectors and two copies of 1000 sectors the tables end at 2032, so a
        // device of 2000 sectors is reported as cut short.
        const std::uint64_t tablesEnd =
            std::uint64_t{dbr.GetReservedSectorCount()} + std::uint64_t{dbr.GetSectorsPerFAT()} * dbr.GetNumberOfFATs();
        const std::int64_t sectors = device->GetSectorCount();
        // The negative test must come first, since the cast would turn a negative count into a
        // huge one and hide the shortage.
        return sectors < 0 || tablesEnd > static_cast<std::uint64_t>(sectors) ? QuickRefusal::kFatCutShort
                                                                               : QuickRefusal::kFatTablesUnusable;
    }
    return QuickRefusal::kFatNoBootSector;
}

}  // namespace

std::unique_ptr<IQuickFileSystemSearchController> CreateFATQuickSearch() { return std::make_unique<CFATQuickSearch>(); }

// A partition object exists from the start, so GetSearchedPartitions has one to give even before a
// search.
CFATQuickSearch::CFATQuickSearch() : m_partition(std::make_unique<CFATSearchedPartitionInfo>(512)) {}

CFATQuickSearch::~CFATQuickSearch() = default;

int CFATQuickSearch::GetSearchedPartitions(std::vector<CSearchedPartitionInfo*>& partitions) {
    // The pointer stays owned by this object and ends with it, or with the next Search, which
    // replaces the partition.
    partitions.push_back(m_partition.get());
    return 1;
}

bool CFATQuickSearch::CheckBootSector(platform::Bytes sector, std::uint64_t start, IStorageDevice* device,
                                      std::int32_t* fatKind) {
    std::int32_t kind = kFatKindNone;
    // Written before the first return, so the caller finds the "none" value whenever the check
    // fails.
    if (fatKind) *fatKind = kind;
    const std::uint32_t sectorSize = device ? device->GetSectorSize() : 512;
    const CFATDBR dbr(sector, sectorSize);
    if (!dbr.IsFAT() || !device || sectorSize == 0) return false;
    const std::uint64_t sectorsPerFat = dbr.GetSectorsPerFAT();
    // Two FAT copies larger than the whole volume cannot belong to a real boot sector; this
    // refuses them before anything is read from the device.
    if (sectorsPerFat * dbr.GetNumberOfFATs() > dbr.GetTotalSectors()) return false;
    const std::uint64_t firstCopy = start + dbr.GetReservedSectorCount();
    std::vector<std::uint8_t> buffer(BufferBytes(sectorSize));
    const FatMedia bootMedia = MediaOfBootSector(dbr.GetMedia());
    const std::int32_t type = dbr.GetFATType();
    bool found = false;
    // With start 0, 32 reserved sectors and 1000 sectors per FAT, the copies are looked for at
    // sectors 32 and 1032. One good copy is enough, so an unreadable one is passed over.
    for (std::uint64_t copy : {firstCopy, firstCopy + sectorsPerFat}) {
        std::fill(buffer.begin(), buffer.end(), 0);
        if (!device->ReadSectors(buffer.data(), static_cast<std::int64_t>(copy), 1)) continue;
        const platform::Bytes bytes(buffer.data(), sectorSize);
        // Entry 0 with the boot sector's media byte starts a copy. One with
        // another media byte disagrees with its boot sector, and one left all
        // clear names none: it counts when
        // its chains hold (CreateFATTable decides between the copies); ones
        // written over a copy do not.
        if (IsFatEntryZero(bytes, type, bootMedia) ||
            ((IsFatEntryZero(bytes, type, kAnyFatMedia) || IsBlankFatEntryZero(bytes, type)) &&
             CreateRealFATTable(device, type, copy, dbr.GetSectorsPerFAT(), kAnyFatMedia))) {
            kind = type;
            found = true;
        }
    }
    if (fatKind) *fatKind = kind;
    return found;
}

int CFATQuickSearch::Search(IStorageDevice* device, IProgress* progress) {
    if (!device || !progress) return kErrorMissingArgument;
    const std::uint32_t sectorSize = device->GetSectorSize();
    // The object is made anew because it is built for the sector size of the device. Start,
    // cluster base and cluster size get neutral values until Walk knows the real ones.
    m_partition = std::make_unique<CFATSearchedPartitionInfo>(static_cast<std::int32_t>(sectorSize));
    m_partition->SetStartSector(0);
    m_partition->SetClusterBaseSector(0);
    m_partition->SetSectorsPerCluster(1);
    m_device = device;
    m_progress = progress;
    m_refusal = QuickRefusal::kNone;
    m_uncheckedFiles = 0;
    m_unreadFolders = {};
    // Nothing can be read in sectors of size 0, and the root directory size below is divided by
    // this value.
    if (sectorSize == 0) {
        m_refusal = QuickRefusal::kFatNoBootSector;
        return kErrorNoBootSector;
    }

    std::vector<std::uint8_t> boot(BufferBytes(sectorSize));
    std::int32_t fatKind = kFatKindNone;
    // Both attempts share the buffer and the second runs only if the first fails, so afterwards
    // boot holds the very sector that was accepted.
    if (!ReadBootSector(device, 0, boot, &fatKind) && !ReadBootSector(device, kBackupBootSector, boot, &fatKind)) {
        // This reads the sectors again into the same buffer; boot no longer matters because the
        // search ends here.
        m_refusal = WhyNoBootSector(device, boot);
        return kErrorNoBootSector;
    }

    const std::uint32_t flags = (fatKind == kFat32 ? CFATSearchedPartitionInfo::kFat32Boot |
                                                         CFATSearchedPartitionInfo::kFat32BackupBoot
                                                   : CFATSearchedPartitionInfo::kFat12Boot |
                                                         CFATSearchedPartitionInfo::kFat16Boot) |
                                CFATSearchedPartitionInfo::kFirstCopy | CFATSearchedPartitionInfo::kFirstCopyLoadable;
    m_partition->AddFlags(flags);

    // A view on boot, not a copy: the buffer must stay unchanged while dbr is in use.
    const CFATDBR dbr(platform::Bytes(boot.data(), sectorSize), sectorSize);
    const std::uint64_t reserved = dbr.GetReservedSectorCount();
    const std::uint64_t sectorsPerFat = dbr.GetSectorsPerFAT();
    const std::uint32_t spc = dbr.GetSectorsPerCluster();
    // The second copy lends the first its unread sectors, and answers when
    // the first is implausible or does not carry the boot sector's media byte.
    const bool twoCopies = dbr.GetNumberOfFATs() >= 2;
    const std::unique_ptr<CDoubleFATTable> fat =
        CreateFATTable(device, reserved, dbr.GetFATType(), dbr.GetSectorsPerFAT(),
                       (flags & CFATSearchedPartitionInfo::kFirstCopyLoadable) != 0, twoCopies, twoCopies,
                       MediaOfBootSector(dbr.GetMedia()));

    FatWalkGeometry geometry;
    geometry.fatType = dbr.GetFATType();
    geometry.startSector = 0;
    geometry.sectorsPerCluster = spc;
    geometry.rootCluster = dbr.GetRootCluster();
    geometry.hasRoot = true;
    geometry.totalSectors = dbr.GetTotalSectors();
    const std::uint64_t fatsEnd = reserved + sectorsPerFat * dbr.GetNumberOfFATs();
    if (geometry.fatType == kFat32) {
        geometry.clusterBase = fatsEnd;
        // Cluster 2 is the first in the data area. With the FATs ending at 2032 and 8 sectors per
        // cluster, root cluster 2 lies at sector 2032 and root cluster 5 at 2056.
        geometry.rootDirSector = fatsEnd + (std::uint64_t{geometry.rootCluster} - 2) * spc;
        // The root location is a cluster number for FAT32, but the length of the root directory in
        // sectors for FAT12 and FAT16.
        m_partition->SetRootLocation(geometry.rootCluster);
    } else {
        geometry.rootDirSector = fatsEnd;
        // The division leaves no remainder, as the boot sector rules demand whole sectors: 512
        // entries of 32 bytes fill 32 sectors of 512 bytes. The clusters start right behind them.
        geometry.rootDirSectors = dbr.GetRootEntryCount() * 32 / sectorSize;
        geometry.clusterBase = fatsEnd + geometry.rootDirSectors;
        m_partition->SetRootLocation(geometry.rootDirSectors);
    }
    m_partition->SetType(TypeCodeOfFat(geometry.fatType));
    m_partition->SetTotalSectors(static_cast<std::int64_t>(geometry.totalSectors));
    m_partition->SetReservedSectors(static_cast<std::uint16_t>(reserved));
    m_partition->SetSectorsPerFAT(dbr.GetSectorsPerFAT());
    // The first condition keeps the unsigned subtraction from wrapping, the second avoids a
    // division by zero. With 20000 sectors, a cluster base of 200 and 4 sectors per cluster the
    // count is 4950.
    if (geometry.totalSectors > geometry.clusterBase && spc != 0)
        m_partition->SetClusterCount(static_cast<std::uint32_t>((geometry.totalSectors - geometry.clusterBase) / spc));

    {
        HeldClusterCheck held(std::int64_t{spc} * sectorSize);
        // The nodes reach the scan's builder once they are marked.
        MarkedHandOver handOver(m_builder);
        // During the walk m_builder points to the local hand-over object, so the walker and Walk
        // both deliver to it instead of the scan's builder.
        IDirectoryTreeBuilder* const builder = std::exchange(m_builder, &handOver);
        FatDirectoryWalker walker(FatWalkOwner{FatWalkMode::kQuick, m_builder, progress, &m_context.Get(), &held},
                                  device, geometry, fat.get());
        Walk(walker);
        // Marking needs the clusters of the whole walk, so it follows Walk, and it must precede
        // HandOn so that the builder receives nodes already marked.
        m_uncheckedFiles = static_cast<std::int64_t>(walker.MarkHeldClusters(held).unchecked);
        m_unreadFolders = {walker.UnreadFolderCount(), walker.RootFolderUnread()};
        // The member has to be put back before the block ends, or it would point to a destroyed
        // hand-over object.
        m_builder = builder;
        handOver.HandOn();
    }
    // A stop during the walk comes back as an error code, yet what was found until then has
    // already been handed on.
    return progress->GoOnAfterPause() ? 0 : kErrorStopped;
}

void CFATQuickSearch::Walk(FatDirectoryWalker& walker) {
    IProgress* progress = m_progress;
    ReportProgress(progress, kProgressRunning, 100, 0);
    if (!progress->GoOnAfterPause()) {
        walker.SetStatus(FatDirectoryWalker::kStatusStopped);
        return;
    }
    CFileSystemNode* root = walker.MakeRoot();
    if (m_builder) {
        // The builder gets a clone and the walker keeps its own root. The raw pointer is taken
        // before the move and passed to the walker only if the builder accepted the node.
        FileNodePtr copy = root->Clone();
        auto* handed = static_cast<CFileSystemNode*>(copy.get());
        if (m_builder->AddRootNode(std::move(copy))) walker.SetHandedRoot(handed);
    }
    // Replaces the neutral values set by Search with the geometry the walker works with.
    m_partition->SetClusterBaseSector(static_cast<std::int64_t>(walker.Geometry().clusterBase));
    m_partition->SetSectorsPerCluster(static_cast<std::int32_t>(walker.GetSectorsPerCluster()));

    FatFolderQueue queue;
    std::uint64_t best = 1;
    if (walker.ReadRootDirectory(root, queue, false)) {
        std::uint64_t count = 1;
        while (!queue.empty()) {
            // Counts the root and the folder about to be taken, which is still in the queue. With
            // three folders waiting after the root, the first gives 2 * 100 / (2 + 3) = 40. If the
            // queue then grows to 12, the next gives 20 and is not reported. The value stays below
            // 100 because the queue is never empty here.
            ++count;
            // How much of the folder work known so far is done; never backwards.
            const std::uint64_t percent = count * 100 / (count + queue.size());
            if (percent > best) {
                best = percent;
                ReportProgress(progress, kProgressRunning, 100, static_cast<std::int64_t>(percent));
            }
            if (!progress->GoOnAfterPause()) {
                walker.SetStatus(FatDirectoryWalker::kStatusStopped);
                break;
            }
            CFileNode* folder = queue.front();
            // Taken out before it is read, because ReadFolder is given the same queue.
            queue.pop_front();
            // Its content came with a folder that replaced another one.
            if (folder->GetFirstChild()) continue;
            const CFATFileProperties* p = FatPropertiesOf(folder);
            if (!p) continue;
            if (walker.ReadFolder(folder, p->GetStartCluster(), queue, false, false)) continue;
            // ReadFolder also answers false when the user stopped the scan, so the status tells
            // that apart from a folder that merely could not be read.
            if (walker.GetStatus() == FatDirectoryWalker::kStatusStopped) break;
            // A deleted FAT32 folder that could not be read gets a second try through the repair
            // of its start cluster. Other folders are left as they are and the loop goes on.
            if (p->IsFolder() && folder->GetFileSystemType() == FsType::kFat32 && (p->GetState() & kStateDeleted) != 0 &&
                walker.StartClusterRepair().RetryDeletedFolder(walker, folder, queue, false).stopped)
                break;
        }
    }
    // Reached after a stop inside the loop as well, so deferred nodes are still delivered. This
    // must come before the walker lets go of its tree.
    walker.HandOverDeferred();
    walker.ReleaseTree();
}
