#include "fs/fat/FatDirectoryWalker.h"

#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"
#include "engine/builder/RecycleBin.h"
#include "engine/scan/IProgress.h"
#include "engine/search/ScanContext.h"
#include "fs/fat/CDoubleFATTable.h"
#include "fs/fat/CFATDirEntry.h"
#include "fs/fat/CFATFileProperties.h"
#include "fs/fat/FatNamedEntries.h"
#include "fs/fat/FatStartClusterRepairs.h"
#include "platform/os/Paths.h"
#include "platform/os/Profile.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kEntrySize = 32;

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Whether a cluster's bytes open with a folder's "." and ".." entries.
bool OpensFolder(const std::uint8_t* cluster) {
    return IsDotEntry(CFATDirEntry(platform::Bytes(cluster, kEntrySize))) &&
           IsDotDotEntry(CFATDirEntry(platform::Bytes(cluster + kEntrySize, kEntrySize)));
}

enum class FolderLinks { kNone, kDamaged, kWhole };

// Whether a folder's first two entries are its "." and ".." links: both,
// one of them (the other damaged), or neither.
FolderLinks CheckFolderLinks(platform::Bytes first) {
    const bool dot = IsDotEntry(CFATDirEntry(first.subspan(0, kEntrySize)));
    const bool dotDot = IsDotDotEntry(CFATDirEntry(first.subspan(kEntrySize, kEntrySize)));
    if (dot && dotDot) return FolderLinks::kWhole;
    return dot || dotDot ? FolderLinks::kDamaged : FolderLinks::kNone;
}

// A folder whose link entries are damaged is listed as damaged, once.
void MarkLinkDamaged(CFileNode* folder) {
    if (CFATFileProperties* p = FatPropertiesOf(folder))
        p->SetState(static_cast<std::uint16_t>(p->GetState() | kStateDamaged));
}

bool ReadsRevise() {
    return platform::ProfileGetInt(platform::ConfigDir() / "Config.dat", "register", "bRevise", 1) != 0;
}

template <typename T>
void EraseValue(T& container, CFileNode* node) {
    container.erase(std::remove(container.begin(), container.end(), node), container.end());
}

}  // namespace

std::vector<CFileNode*> FatFolderLists::Siblings() const {
    std::vector<CFileNode*> all(files);
    all.insert(all.end(), folders.begin(), folders.end());
    return all;
}

FatDirectoryWalker::FatDirectoryWalker(const FatWalkOwner& owner, IStorageDevice* device,
                                       const FatWalkGeometry& geometry, const IFATTable* fat)
    : m_owner(owner),
      m_device(device),
      m_geometry(geometry),
      m_fat(fat),
      m_ownRepair(std::make_unique<FatStartClusterRepair>()),
      m_repair(m_ownRepair.get()) {
    if (!m_owner.context) m_ownContext = std::make_unique<ScanContext>();
    if (m_geometry.sectorsPerCluster == 0) m_geometry.sectorsPerCluster = 1;
    const std::uint64_t end = SaturatingAdd(m_geometry.startSector, m_geometry.totalSectors);
    const std::uint64_t clusters = end > m_geometry.clusterBase ? (end - m_geometry.clusterBase) / m_geometry.sectorsPerCluster : 0;
    m_clusterBitmap.assign(static_cast<std::size_t>(std::min(clusters + 3, kMaxBitmapClusters)), false);
    if (m_device && m_device->GetSectorSize() != 0) m_bytesPerSector = m_device->GetSectorSize();
    if (m_geometry.fatType == kFat32) m_revise = ReadsRevise();
}

FatDirectoryWalker::~FatDirectoryWalker() { ReleaseTree(); }

const ScanContext& FatDirectoryWalker::Context() const {
    return m_owner.context ? *m_owner.context : static_cast<const ScanContext&>(*m_ownContext);
}

std::int64_t FatDirectoryWalker::ClusterToSector(std::uint32_t cluster) const {
    return static_cast<std::int64_t>(m_geometry.clusterBase) +
           (static_cast<std::int64_t>(cluster) - 2) * static_cast<std::int64_t>(m_geometry.sectorsPerCluster);
}

std::uint32_t FatDirectoryWalker::SectorToCluster(std::int64_t sector) const {
    const std::int64_t offset = sector - static_cast<std::int64_t>(m_geometry.clusterBase);
    return static_cast<std::uint32_t>(offset / static_cast<std::int64_t>(m_geometry.sectorsPerCluster) + 2);
}

bool FatDirectoryWalker::IsClusterAligned(std::int64_t sector) const {
    const std::int64_t offset = sector - static_cast<std::int64_t>(m_geometry.clusterBase);
    return offset % static_cast<std::int64_t>(m_geometry.sectorsPerCluster) == 0;
}

std::uint32_t FatDirectoryWalker::FatEntry(std::uint32_t cluster) const { return m_fat ? m_fat->GetEntry(cluster) : 0; }

std::uint32_t FatDirectoryWalker::FormBatch(std::uint32_t cluster, std::uint32_t& next) const {
    const std::uint32_t maxClusters = std::max<std::uint32_t>(1, kBatchSectors / m_geometry.sectorsPerCluster);
    std::uint32_t n = 0;
    next = cluster;
    for (;;) {
        ++n;
        const std::uint32_t entry = FatEntry(next);
        if (std::uint64_t{entry} != std::uint64_t{next} + 1) {
            next = entry;
            break;
        }
        next = entry;
        // A batch never takes in a cluster read before: a chain that runs
        // into another folder's clusters stops there instead of parsing them twice.
        if (n >= maxClusters || m_visited.count(next)) break;
    }
    return n;
}

bool FatDirectoryWalker::ReadRootDirectory(CFileNode* root, FatFolderQueue& queue, bool includeAll) {
    if (!m_geometry.hasRoot || !root) return false;
    if (m_geometry.fatType == kFat32) return ReadFolder(root, m_geometry.rootCluster, queue, true, includeAll);
    const std::uint32_t sectors = m_geometry.rootDirSectors;
    if (!m_device || sectors == 0) return false;
    std::vector<std::uint8_t> buffer(std::size_t{sectors} * m_bytesPerSector);
    const auto first = static_cast<std::int64_t>(m_geometry.rootDirSector);
    SectorSpans unread;
    if (!m_device->ReadSectorsMarked(buffer.data(), first, sectors, &unread, StepOverUse::kRecords)) return false;
    // The entries end before the first sector that did not read.
    std::size_t length = buffer.size();
    if (!unread.empty()) {
        length = static_cast<std::size_t>(std::max<std::int64_t>(unread.front().first - first, 0)) * m_bytesPerSector;
        if (!(m_owner.progress && !m_owner.progress->GoOnAfterPause())) {
            ++m_unreadFolders;
            m_rootUnread = true;
        }
    }
    FatFolderLists lists;
    ParseEntries(platform::Bytes(buffer.data(), length), root, queue, lists, false, includeAll);
    return true;
}

std::uint32_t FatDirectoryWalker::ReadFolderClusters(std::uint8_t* out, std::uint32_t cluster, std::uint32_t n) {
    const std::uint32_t spc = m_geometry.sectorsPerCluster;
    const std::int64_t first = ClusterToSector(cluster);
    SectorSpans unread;
    if (!m_device || spc == 0 ||
        !m_device->ReadSectorsMarked(out, first, std::int64_t{n} * spc, &unread, StepOverUse::kRecords))
        return 0;
    if (unread.empty()) return n;
    return static_cast<std::uint32_t>(std::max<std::int64_t>(unread.front().first - first, 0) / spc);
}

bool FatDirectoryWalker::ReadFolder(CFileNode* folder, std::uint32_t firstCluster, FatFolderQueue& queue, bool isRoot,
                                    bool includeAll) {
    if (!folder) return false;
    const std::uint32_t spc = m_geometry.sectorsPerCluster;
    // Two spare sectors in front of a batch keep the carried bytes of an
    // unfinished long-name run (at most kMaxCarry).
    const std::size_t bufferSectors = std::size_t{std::max(kBatchSectors, spc)} + 2;
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[bufferSectors * m_bytesPerSector]);
    std::size_t carry = 0;
    FatFolderLists lists;
    m_unfinishedRun.clear();
    m_lastReadCluster = firstCluster;

    std::uint32_t current = firstCluster;
    for (bool first = true; current != 0 && current < kEndOfChain; first = false) {
        std::uint32_t next = 0;
        const std::uint32_t n = FormBatch(current, next);
        if (IsQuick() && m_owner.progress && !m_owner.progress->GoOnAfterPause()) {
            m_status = kStatusStopped;
            return false;
        }
        // A cluster read before: the folder was reached twice (not read), or
        // its chain loops back (the folder ends here).
        if (m_visited.count(current)) {
            if (first) return false;
            break;
        }
        // Sectors that did not read are never taken for entries: the folder
        // ends before the first cluster holding one, and is counted as not
        // read (unless a stop left them unread).
        const std::uint32_t whole = ReadFolderClusters(buffer.get() + carry, current, n);
        if (whole < n && !(m_owner.progress && !m_owner.progress->GoOnAfterPause())) {
            ++m_unreadFolders;
            m_rootUnread = m_rootUnread || isRoot;
        }
        if (whole == 0) {
            if (first) return false;
            break;
        }
        // A later cluster that opens with "." and ".." is the first cluster
        // of another folder, which this folder's chain runs into: the folder
        // ends before it, and the cluster is left for its own folder.
        const std::size_t clusterBytes = std::size_t{spc} * m_bytesPerSector;
        std::uint32_t kept = first ? 1 : 0;
        while (kept < whole && !OpensFolder(buffer.get() + carry + kept * clusterBytes)) ++kept;
        for (std::uint32_t k = 0; k < kept; ++k) m_visited.insert(current + k);
        if (kept > 0) m_lastReadCluster = current + kept - 1;
        // The first two entries of a folder are its links to itself and its
        // parent: checked, never taken for files. One that is wrong while the
        // other holds is a damaged link, and the folder is read on; neither
        // holding, the cluster is not this folder's. A FAT32 root has none.
        std::size_t links = 0;
        if (first) {
            const FolderLinks found = CheckFolderLinks(platform::Bytes(buffer.get(), 2 * kEntrySize));
            if (isRoot ? found != FolderLinks::kNone : found == FolderLinks::kNone) return false;
            if (found == FolderLinks::kDamaged) MarkLinkDamaged(folder);
            if (!isRoot) links = 2 * kEntrySize;
        }
        const std::size_t length = kept * clusterBytes + carry;
        const int pos = static_cast<int>(links) + ParseEntries(platform::Bytes(buffer.get() + links, length - links),
                                                               folder, queue, lists, false, includeAll);
        const std::size_t rest = length - static_cast<std::size_t>(pos);
        if (rest >= 1 && rest <= kMaxCarry) {
            std::memmove(buffer.get(), buffer.get() + pos, rest);
            carry = rest;
        } else {
            carry = 0;
        }
        if (kept < n) break;
        current = next;
    }
    m_unfinishedRun.assign(buffer.get(), buffer.get() + carry);
    if (m_revise) m_repair->RepairDeletedChildren(*this, folder, lists.Siblings());
    return true;
}

void FatDirectoryWalker::AddEvidence(platform::Bytes entries, std::uint32_t folderCluster, std::uint32_t startCluster,
                                     std::vector<CFileNode*>& list, FatFolderLists& lists) {
    auto p = BuildFATPropertiesFromEntries(entries, entries.size());
    if (!p) return;
    p->SetParentCluster(folderCluster);
    p->SetStartCluster(startCluster);
    auto node = std::make_unique<CFileNode>();
    node->SetProperties(std::move(p));
    list.push_back(node.get());
    lists.evidence.push_back(std::move(node));
}

int FatDirectoryWalker::ParseEntries(platform::Bytes bytes, CFileNode* folder, FatFolderQueue& queue,
                                     FatFolderLists& lists, bool lostMode, bool includeAll) {
    const CFATFileProperties* folderProps = FatPropertiesOf(folder);
    FatNamedEntryReader reader;
    reader.checks = FatEntryChecksOf(Context().switches);
    reader.folderCluster = folderProps ? folderProps->GetStartCluster() : 0;
    reader.parentCluster = folderProps ? folderProps->GetParentCluster() : 0;
    reader.lostMode = lostMode;
    reader.label = [this](const std::string& label) { SetVolumeLabel(label); };
    FolderPlacing placing{folder, queue, lists, {}, lostMode, includeAll, IsInRecycleBin(folder)};
    return static_cast<int>(
        reader.Read(bytes, [&](const FatNamedEntry& named) { return PlaceEntry(named, placing); }));
}

FatEntryAnswer FatDirectoryWalker::PlaceEntry(const FatNamedEntry& named, FolderPlacing& at) {
    const CFATDirEntry& entry = named.entry;
    const CFATFileProperties* folderProps = FatPropertiesOf(at.folder);
    const bool folderDeleted = folderProps && (folderProps->GetState() & kStateDeleted);
    const std::uint32_t folderCluster = folderProps ? folderProps->GetStartCluster() : 0;
    // Every start bounds the files read over free clusters before it.
    m_starts.Note(entry.GetStartCluster());
    const bool isDirectory = entry.IsDirectory();
    const bool entryDeleted = entry.IsDeleted();
    if (!at.includeAll && !folderDeleted && !isDirectory && !entryDeleted) {
        // A present file of a present folder: not part of the result.
        if (m_revise) AddEvidence(named.entries, folderCluster, entry.GetStartCluster(), at.lists.files, at.lists);
        return FatEntryAnswer::kGoOn;
    }
    if (IsQuick() && m_revise && isDirectory && !entryDeleted)
        AddEvidence(named.entries, folderCluster, entry.GetStartCluster(), at.lists.folders, at.lists);

    const std::uint32_t cluster = entry.GetStartCluster();
    if (cluster > 2 && (std::uint64_t{cluster} - 2) * m_geometry.sectorsPerCluster > m_geometry.totalSectors)
        return at.lostMode ? FatEntryAnswer::kStop : FatEntryAnswer::kGoOn;
    // A folder that starts at its own folder's cluster, or at no cluster
    // of the data area (0 is the root's number, which would make it the
    // root), holds nothing this walk can place.
    if (cluster == folderCluster || (isDirectory && cluster < 2)) return FatEntryAnswer::kGoOn;
    const platform::RefPtr<CFATFileProperties> props =
        BuildFATPropertiesFromEntries(named.entries, named.entries.size());
    if (!props) return FatEntryAnswer::kGoOn;
    if (folderDeleted) props->SetState(kStateDeleted);
    props->SetParentCluster(folderCluster);
    props->SetStartCluster(cluster);
    auto node = std::make_unique<CFileNode>();
    node->SetProperties(props);
    const bool deleted = (props->GetState() & kStateDeleted) != 0;

    if (isDirectory) {
        auto it = m_folderMap.find(cluster);
        if (it != m_folderMap.end()) {
            CFileNode* existing = it->second;
            CFATFileProperties* existingProps = FatPropertiesOf(existing);
            const int keep = existingProps ? PreferExisting(*existingProps, *props) : 1;
            if (keep >= 0) return FatEntryAnswer::kGoOn;
            if (at.lostMode) {
                props->SetParentCluster(existingProps->GetParentCluster());
                existing->SetProperties(node->SharedProperties());
                return FatEntryAnswer::kGoOn;
            }
            if (!ReplaceFolder(existing, node.get(), at.folder, at.queue, at.lists, at.pending))
                return FatEntryAnswer::kGoOn;
            it->second = node.get();
        } else {
            m_folderMap.emplace(cluster, node.get());
        }
        at.queue.push_back(node.get());
        if (!IsQuick() || deleted) at.lists.folders.push_back(node.get());
    } else {
        // A present entry of a deleted folder keeps its chain.
        if (!AssignDataRuns(*props, cluster, entryDeleted)) return FatEntryAnswer::kGoOn;
        if (!deleted && !at.lostMode)
            if (const std::unique_ptr<IDataRunList> runs = props->CreateDataRunList()) m_liveFiles.AddRuns(*runs);
        if (!IsQuick() || deleted) at.lists.files.push_back(node.get());
    }
    CFileNode* kept = at.folder->AddChild(node.release());
    if (at.inRecycle) {
        if (CFileNode* partner = FindRecycleBinPartner(at.pending, kept)) {
            if (IsRecycleBinInfoFile(partner)) RestoreRecycledFileName(m_device, kept, partner);
            else RestoreRecycledFileName(m_device, partner, kept);
        }
    }
    kept->SetParentID(at.folder->GetID());
    kept->SetID(cluster);
    if (IsQuick()) HandOverNode(kept);
    return FatEntryAnswer::kGoOn;
}

bool FatDirectoryWalker::ReplaceFolder(CFileNode* existing, CFileNode* added, CFileNode* folder,
                                       FatFolderQueue& queue, FatFolderLists& lists, std::list<CFileNode*>& pending) {
    // An entry of a folder that names the cluster of that folder or of one of
    // its ancestors: moving the ancestor's children below it would make the
    // tree a cycle. The folder found first stays, and so does the root.
    if (existing == m_root.get()) return false;
    for (const CFileNode* a = folder; a; a = a->GetParent())
        if (a == existing) return false;
    // Only `existing` goes: its children move to `added` first.
    FileNodeTreePtr gone;
    if (CFileNode* parent = existing->GetParent()) {
        parent->RemoveChild(existing);
        gone.reset(existing);
    } else if (auto loose = m_loose.find(existing); loose != m_loose.end()) {
        gone = std::move(loose->second);
        m_loose.erase(loose);
    }
    while (CFileNode* child = existing->GetFirstChild()) {
        existing->RemoveChild(child);
        added->AddChild(child);
    }
    EraseValue(queue, existing);
    EraseValue(lists.folders, existing);
    pending.remove(existing);
    EraseValue(m_deferred, existing);
    return true;
}
