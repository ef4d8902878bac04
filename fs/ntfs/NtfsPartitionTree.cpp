/*
 * Rebuilds the folder tree of a found NTFS partition from file records that a scan located. The
 * $MFTs that fit the partition become groups first, because both sorting the records and merging
 * deleted files from $LogFile depend on them. Records are then read window by window into their
 * group or a general list, copies are dropped, and each group is linked from the root record down.
 * What stays unlinked is joined by parent number, and the rest goes into one lost folder shared by
 * the groups and the general list.
 */
#include "fs/ntfs/NtfsPartitionTree.h"

#include "engine/FileSystemTypes.h"
#include "engine/PackedDataRuns.h"
#include "engine/builder/RecycleBin.h"
#include "engine/builder/RemoveEmptyEntries.h"
#include "engine/scan/IRecoveryFilter.h"
#include "fs/ntfs/NtfsDeepNodes.h"
#include "fs/ntfs/NtfsFileProperties.h"
#include "fs/ntfs/NtfsFileRecord.h"
#include "fs/ntfs/NtfsIndexRecord.h"
#include "fs/ntfs/NtfsQuickSearch.h"
#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsVolumeName.h"
#include "storage/CBasicPartitionDevice.h"
#include "storage/IStorageDevice.h"
#include "storage/KeptSectors.h"

#include <algorithm>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr std::int64_t kWindowSectors = 128;
constexpr std::int64_t kLookSectors = 16;
constexpr std::int64_t kFirstOrdinaryRecord = 24;  // folders above it collect orphans
constexpr std::size_t kMaxLabelChars = 64;
constexpr std::uint16_t kLostFolderState = 8;

using Item = std::unique_ptr<CNTFSFileRecordItem>;

// The $MFT is borrowed from the sources. Record numbers are matched only within one group, because
// two $MFTs can use the same number for different files.
struct Group {
    const CNTFSMftRuns* mft = nullptr;
    std::vector<Item> items;
};

std::size_t CountUtf8Chars(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

bool IsAncestor(const CFileNode* maybe, const CFileNode* node) {
    for (const CFileNode* p = node->GetParent(); p; p = p->GetParent())
        if (p == maybe) return true;
    return false;
}

// What makes two found records one file: its number, name, size and the
// clusters its runs name. A record outside every $MFT equal in all of them
// to one already taken is a copy of it (the $MFT copied elsewhere): its
// clusters would be written twice.
using CopyKey = std::tuple<std::int64_t, std::string, std::int64_t, std::vector<std::uint8_t>>;

std::optional<CopyKey> CopyKeyOf(const CNTFSFileRecordItem& item) {
    const auto* p = dynamic_cast<const CNTFSFileProperties*>(item.GetProperties());
    const PackedDataRuns* runs = p ? p->GetPackedDataRuns() : nullptr;
    // Resident data lies in the record itself: each copy holds its own.
    if (!runs || runs->GetResidentOffset() != 0 || runs->GetBytes().empty()) return std::nullopt;
    return CopyKey{p->GetRecordNumber(), p->GetName(), p->GetFileSize(),
                   std::vector<std::uint8_t>(runs->GetBytes().begin(), runs->GetBytes().end())};
}

FileNodePtr MakeLostFolder() {
    auto node = std::make_unique<CFileNode>();
    auto p = CreateNTFSRootProperties(kNtfsOtherLostFilesName);
    p->SetState(kLostFolderState);
    node->SetProperties(std::move(p));
    node->SetID(kNtfsOtherLostFilesId);
    return node;
}

class PartitionTreeMaker {
public:
    PartitionTreeMaker(const NtfsTreeSources& s, const CSearchedNTFSPartitionInfo& p)
        : s_(s), p_(p), place_{p.GetClusterBaseSector(), p.GetSectorsPerCluster()},
          keptDevice_(s.device, s.kept ? *s.kept : noneKept_), device_(s.kept ? &keptDevice_ : s.device),
          partitionDevice_(device_, p.GetClusterBaseSector(), p.GetTotalSectors()) {}
    ~PartitionTreeMaker() {
        // Init got a pointer to partitionDevice_, which ends with this object, while the readers
        // belong to the sources and live on.
        for (CNTFSLogFile* reader : readers_) reader->Reset();
    }

    FileNodeTreePtr Build(const std::string& name);

private:
    void FindGroups();
    void ReadRecords();
    void ReadWindow(std::int64_t start, std::int64_t sectors, std::int64_t end, std::int64_t* covered);
    // A window the disk refused: its records the scan kept, without reads.
    void TakeKeptRecords(std::int64_t start, std::int64_t sectors);
    void TakeRecord(ntfs::Bytes window, std::int64_t sector);
    bool Wanted(CNTFSFileRecordItem& item, ntfs::Bytes record);
    void LinkGroup(Group& group, CFileNode& root);
    // Recycled data files get back their names from their information files.
    void PairRecycled(CFileNode& folder);
    void PairRecycledBelow(CFileNode& bin);
    // Drops the records outside every $MFT that copy one taken before.
    void DropCopies();
    // Links the items among themselves; what stays parentless goes into the
    // lost folder (made when null, and then returned).
    FileNodePtr Orphans(std::vector<Item>& items, CFileNode* lost);
    FileNodeTreePtr MakeRoot(const std::string& name);

    const NtfsTreeSources& s_;
    const CSearchedNTFSPartitionInfo& p_;
    NtfsRecordPlace place_;
    // The order of these members matters: keptDevice_ is built from noneKept_ when nothing was
    // kept, device_ may point at keptDevice_, and partitionDevice_ is built on device_. Members
    // are initialised in the order they are declared, not in that of the constructor's list.
    const KeptSectors noneKept_;
    // Reads the disk, filled from the kept records where it refuses.
    KeptSectorsDevice keptDevice_;
    IStorageDevice* device_;
    CBasicPartitionDevice partitionDevice_;
    std::vector<Group> groups_;
    std::vector<Item> general_;
    std::vector<CNTFSLogFile*> readers_;
    std::uint32_t sectorSize_ = 512;
};

void PartitionTreeMaker::FindGroups() {
    const std::int64_t c = place_.sectorsPerCluster;
    for (auto& [mft, reader] : s_.mfts->logReaders) {
        if (!mft || !IsAtNTFSUnitPosition(mft->GetRecordSector(), mft->GetFirstLcn(), place_.clusterBase, c)) continue;
        std::int64_t lastCluster = -1;
        for (const NtfsExtent& e : mft->GetRuns().Extents())
            if (e.lcn >= 0) lastCluster = std::max(lastCluster, e.lcn + e.length - 1);
        // Comparing in clusters first keeps the product on the next line from overflowing; the
        // product then settles the edge. With 1000 sectors and 8 per cluster the limit is 125:
        // cluster 126 fails here, 125 fails below as 1000 >= 1000, and 124 passes.
        if (lastCluster < 0 || lastCluster > p_.GetTotalSectors() / c) continue;
        if (lastCluster * c >= p_.GetTotalSectors()) continue;
        // A reader prepared earlier is used as it stands; one that cannot be prepared is left out,
        // yet its $MFT still forms a group.
        if (reader && !reader->IsPrepared()) {
            if (reader->Init(&partitionDevice_, &mft->GetRuns(), static_cast<std::uint32_t>(c))) reader->Prepare();
        }
        if (reader && reader->IsPrepared()) readers_.push_back(reader.get());
        groups_.push_back({mft, {}});
    }
}

void PartitionTreeMaker::ReadRecords() {
    std::int64_t end = p_.GetClusterBaseSector();
    if (__builtin_add_overflow(end, p_.GetTotalSectors(), &end)) return;
    end = std::min(end, device_->GetSectorCount());
    std::int64_t covered = p_.GetClusterBaseSector();
    // Runs say only where windows begin; the sectors inside a window are tested one by one,
    // whether or not a run names them. covered only grows, so the runs need to come in ascending
    // order, or a later run loses what lies before it.
    for (const NtfsRecordRun& run : *s_.runs) {
        if (run.count <= 0) continue;
        // The first record of the run at or after the covered sectors.
        std::int64_t k = 0;
        // Records of a run lie two sectors apart, so this rounds up to the next one: from 100 with
        // everything below 105 covered, k is 6 / 2 = 3, which is sector 106.
        if (run.firstSector < covered) k = (covered - run.firstSector + 1) / 2;
        for (; k < run.count; ++k) {
            const std::int64_t sector = run.firstSector + 2 * k;
            if (sector >= end) break;
            if (sector < covered) continue;
            ReadWindow(sector, std::min(kWindowSectors, end - sector), end, &covered);
        }
    }
}

void PartitionTreeMaker::ReadWindow(std::int64_t start, std::int64_t sectors, std::int64_t end,
                                    std::int64_t* covered) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kWindowSectors) * sectorSize_, 0);
    if (!device_->ReadSectors(buffer.data(), start, sectors)) {
        // A refused window counts as covered in full, so ReadRecords moves on instead of asking
        // for it again.
        TakeKeptRecords(start, sectors);
        *covered = start + sectors;
        return;
    }
    // A record that would be cut by the window's end is left for the next
    // window, unless the partition ends there.
    const std::int64_t recordSectors = std::max<std::int64_t>(1, ntfs::kRecordCoreSize / sectorSize_);
    std::int64_t i = 0;
    for (; i < sectors; ++i) {
        const std::int64_t left = sectors - i;
        // With 512-byte sectors and a full window, i stops at 127: one sector is left and a record
        // needs two, so covered becomes start + 127 and the next window can read that record
        // whole.
        if (left < recordSectors && start + sectors < end) break;
        const ntfs::Bytes window(buffer.data() + i * sectorSize_, static_cast<std::size_t>(std::min(kLookSectors, left)) * sectorSize_);
        TakeRecord(window, start + i);
    }
    *covered = start + i;
}

void PartitionTreeMaker::TakeKeptRecords(std::int64_t start, std::int64_t sectors) {
    if (!s_.kept || s_.kept->Empty()) return;
    const std::int64_t recordSectors = std::max<std::int64_t>(1, ntfs::kRecordCoreSize / sectorSize_);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(recordSectors) * sectorSize_, 0);
    for (std::int64_t s = start; s + recordSectors <= start + sectors; ++s) {
        // The buffer is reused, so a record held only in part would mix with sectors of the one
        // before.
        if (!s_.kept->Holds(s, recordSectors)) continue;
        for (std::int64_t i = 0; i < recordSectors; ++i)
            s_.kept->CopyTo(s + i, record.data() + static_cast<std::size_t>(i) * sectorSize_, sectorSize_);
        TakeRecord(record, s);
    }
}

void PartitionTreeMaker::TakeRecord(ntfs::Bytes window, std::int64_t sector) {
    if (window.size() < 4 || window[0] != 'F' || window[1] != 'I' || window[2] != 'L' || window[3] != 'E') return;
    const ntfs::Bytes record = window.first(std::min(window.size(), std::max<std::size_t>(ntfs::kRecordCoreSize, sectorSize_)));
    if (!IsValidNTFSFileRecord(record) || IsNTFSExtensionRecord(record)) return;
    Group* group = nullptr;
    // The sector is never below the base, since covered starts there, so the division finds the
    // cluster holding it: base 63, 8 sectors per cluster and sector 87 give 24 / 8 = 3.
    const std::int64_t lcn = (sector - place_.clusterBase) / place_.sectorsPerCluster;
    for (Group& g : groups_)
        if (g.mft->GetRuns().ContainsLcn(lcn)) {
            group = &g;
            break;
        }
    // The order of these two tests matters: recordOptionB drops records outside the groups while
    // the group is still known; without recordOptionA the others then lose their group and go to
    // the general list.
    if (p_.recordOptionB && !group) return;
    if (!p_.recordOptionA) group = nullptr;
    Item item = MakeNtfsRecordItem(record, sector, &place_, group ? group->mft : nullptr, device_);
    if (!item || !Wanted(*item, record)) return;
    (group ? group->items : general_).push_back(std::move(item));
}

bool PartitionTreeMaker::Wanted(CNTFSFileRecordItem& item, ntfs::Bytes record) {
    IFileProperties* properties = item.GetProperties();
    if (!properties) return false;
    // The filter sees the record as it was found, before the reparse number and the $LogFile merge
    // below; a record it refuses is never merged.
    if (s_.filter) {
        CFileNode probe;
        probe.SetProperties(FilePropertiesRef::Share(properties));
        if (!s_.filter->Match(&probe)) return false;
    }
    if ((properties->GetAttributes() & kAttrReparsePoint) != 0) item.SetRecordNumber(kNtfsReparsePointId);
    auto* ntfs = dynamic_cast<CNTFSFileProperties*>(properties);
    if (ntfs && ntfs->GetFileSize() == 0 && !item.IsDirectory()) {
        const CNTFSRecordView view(record);
        for (CNTFSLogFile* reader : readers_)
            if (reader->MergeDeletedFile(view.Image(), ntfs, item.GetParent(), nullptr)) break;
    }
    return true;
}

// Works breadth first from the root record: each folder takes the items naming its number as
// parent, and that range is then erased. When two folders share a number the first therefore takes
// them all, and a loop of parents, never reached from the root, cannot run forever. What is left
// returns to group.items for Orphans.
void PartitionTreeMaker::LinkGroup(Group& group, CFileNode& root) {
    std::multimap<std::int64_t, Item> byParent;
    for (Item& item : group.items) byParent.emplace(item->GetParent(), std::move(item));
    group.items.clear();
    std::deque<std::pair<CFileNode*, std::int64_t>> queue{{&root, kNtfsRootRecord}};
    while (!queue.empty()) {
        auto [folder, number] = queue.front();
        queue.pop_front();
        const auto [first, last] = byParent.equal_range(number);
        // In a recycle bin, a data file gets back its name from its partner.
        for (auto it = first; it != last; ++it) {
            CNTFSFileRecordItem& item = *it->second;
            if (item.GetRecordNumber() == number) continue;  // a folder is not its own child
            FileNodePtr node = MakeNtfsItemNode(item);
            if (!node) continue;
            node->SetParentID(number);
            CFileNode* raw = folder->AddChild(node.release());
            if (item.IsDirectory() && item.GetRecordNumber() >= 0) queue.emplace_back(raw, item.GetRecordNumber());
        }
        if (IsInRecycleBin(folder)) PairRecycled(*folder);
        byParent.erase(first, last);
    }
    for (auto& [parent, item] : byParent) group.items.push_back(std::move(item));
}

void PartitionTreeMaker::PairRecycled(CFileNode& folder) {
    std::list<CFileNode*> unpaired;
    for (CFileNode* child = folder.GetFirstChild(); child; child = child->GetNextSibling()) {
        // This loop adds nothing to the list itself; it relies on FindRecycleBinPartner to
        // remember children still waiting. Either half of a pair can come first, hence the choice
        // of arguments below: data file, then information file.
        if (CFileNode* partner = FindRecycleBinPartner(unpaired, child)) {
            const bool childIsInfo = IsRecycleBinInfoFile(child);
            RestoreRecycledFileNameEx(device_, childIsInfo ? partner : child, childIsInfo ? child : partner,
                                      place_.clusterBase, place_.sectorsPerCluster);
        }
    }
}

// Walks the subtree with its own stack instead of recursion, so deep folders do not use up the
// call stack. The bin's children must be attached before the call.
void PartitionTreeMaker::PairRecycledBelow(CFileNode& bin) {
    std::vector<CFileNode*> folders{&bin};
    while (!folders.empty()) {
        CFileNode* folder = folders.back();
        folders.pop_back();
        PairRecycled(*folder);
        for (CFileNode* child = folder->GetFirstChild(); child; child = child->GetNextSibling())
            if (child->IsFolderNode()) folders.push_back(child);
    }
}

// Must run before linking, which empties the group items. Keys from the groups go in first, so a
// record inside a $MFT wins over its copy; among the others, the first one read is kept.
void PartitionTreeMaker::DropCopies() {
    std::set<CopyKey> taken;
    for (const Group& g : groups_)
        for (const Item& item : g.items)
            if (auto key = CopyKeyOf(*item)) taken.insert(std::move(*key));
    std::erase_if(general_, [&](const Item& item) {
        auto key = CopyKeyOf(*item);
        return key && !taken.insert(std::move(*key)).second;
    });
}

FileNodePtr PartitionTreeMaker::Orphans(std::vector<Item>& items, CFileNode* lost) {
    std::multimap<std::int64_t, FileNodePtr> byParent;
    std::vector<std::pair<CFileNode*, std::int64_t>> folders;  // node, record number
    for (Item& item : items) {
        const std::int64_t number = item->GetRecordNumber();
        const bool folder = item->IsDirectory();
        FileNodePtr node = MakeNtfsItemNode(*item);
        if (!node) continue;
        // Records up to 24 gather nothing here, so items naming one of them as parent, the root
        // included, end up in the lost folder.
        if (folder && number > kFirstOrdinaryRecord) folders.emplace_back(node.get(), number);
        byParent.emplace(node->GetParentID(), std::move(node));
    }
    items.clear();
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (auto [folder, number] : folders) {
        const auto [first, last] = byParent.equal_range(number);
        for (auto it = first; it != last; ++it) {
            CFileNode* child = it->second.get();
            // Take folder 30 with parent 40 and folder 40 with parent 30: 30 goes first and takes
            // 40; when 40's turn comes, 30 is its ancestor and is skipped, so it stays parentless
            // and goes to the lost folder. The parent test also gives a child to one folder only
            // when two share a number.
            if (child->GetParent() || child == folder || IsAncestor(child, folder)) continue;
            folder->AddChild(child);
        }
    }
    // Nodes that found a folder belong to it now; the rest are handled after,
    // so that a folder destroyed below never leaves a pointer behind.
    for (auto& [parent, node] : byParent)
        if (node->GetParent()) (void)node.release();
    FileNodePtr made;
    // Made on first use, so no empty lost folder appears when nothing needs it; made stays null
    // when the caller passed one.
    auto lostFolder = [&]() {
        if (!lost) {
            made = MakeLostFolder();
            lost = made.get();
        }
        return lost;
    };
    for (auto& [parent, node] : byParent) {
        if (!node) continue;
        const char* name = node->GetProperties() ? node->GetProperties()->GetName() : nullptr;
        // Metadata records are left out; a recycle bin is not metadata, and
        // what another "$" folder took in is kept without it.
        if (name && name[0] == '$' && !IsRecycleBinFolder(node.get())) {
            while (CFileNode* child = node->GetFirstChild()) {
                node->RemoveChild(child);
                lostFolder()->AddChild(child);
            }
            FileNodeTreePtr gone(node.release());
            continue;
        }
        CFileNode* placed = lostFolder()->AddChild(node.release());
        if (IsRecycleBinFolder(placed)) PairRecycledBelow(*placed);
    }
    return made;
}

FileNodeTreePtr PartitionTreeMaker::MakeRoot(const std::string& name) {
    // A label that cannot be read leaves the root without one; the tree is still built.
    std::string label;
    const std::uint32_t recordSize = GetMftRecordSize(device_);
    if (p_.mftStartSector >= 0 && recordSize >= 1024 && recordSize <= 4096) {
        std::vector<std::uint8_t> image(4096, 0);
        const std::int64_t sectors = (4096 + sectorSize_ - 1) / sectorSize_;
        if (device_->ReadSectors(image.data(), p_.mftStartSector + 6, sectors)) GetNTFSVolumeName(image, label);
    }
    auto root = std::make_unique<CFileSystemNode>();
    root->SetProperties(CreateNTFSRootProperties(name.c_str()));
    root->SetPartitionInfo(place_.clusterBase, place_.sectorsPerCluster);
    root->SetFileSystemType(FsType::kNtfs);
    root->SetID(kNtfsRootRecord);
    const std::size_t chars = CountUtf8Chars(label);
    if (chars >= 1 && chars <= kMaxLabelChars) root->SetVolumeLabel(label.c_str());
    return FileNodeTreePtr(root.release());
}

FileNodeTreePtr PartitionTreeMaker::Build(const std::string& name) {
    sectorSize_ = device_->GetSectorSize();
    // Later arithmetic rests on these bounds: sectorsPerCluster is a divisor in FindGroups and
    // TakeRecord, and ReadWindow sizes its buffer by the sector size.
    if (sectorSize_ < 512 || sectorSize_ > 4096 || place_.sectorsPerCluster <= 0 || place_.clusterBase < 0)
        return nullptr;
    FindGroups();
    ReadRecords();
    DropCopies();
    FileNodeTreePtr root = MakeRoot(name);
    CFileNode* lost = nullptr;
    std::vector<FileNodeTreePtr> groupRoots;
    for (Group& group : groups_) {
        // Each $MFT is linked under a root of its own, and its top level is then moved to the real
        // root. lost stays valid through the move, because the node only changes parents.
        FileNodeTreePtr groupRoot(new CFileNode());
        LinkGroup(group, *groupRoot);
        if (FileNodePtr made = Orphans(group.items, lost)) lost = groupRoot->AddChild(made.release());
        while (CFileNode* child = groupRoot->GetFirstChild()) {
            groupRoot->RemoveChild(child);
            root->AddChild(child);
        }
    }
    // Noted before Orphans empties general_. Empty entries are removed only when that list had
    // something, but the removal then starts at the lost folder, which may also hold what the
    // groups put there.
    const bool placed = !general_.empty();
    if (FileNodePtr made = Orphans(general_, lost)) lost = root->AddChild(made.release());
    if (placed && lost) {
        std::vector<FileNodePtr> removed;
        RemoveEmptyFilesAndFolders(lost, removed);
        for (FileNodePtr& gone : removed) FileNodeTreePtr(gone.release());
    }
    return root;
}

}  // namespace

FileNodeTreePtr BuildNtfsPartitionTree(const NtfsTreeSources& sources, const CSearchedNTFSPartitionInfo& partition,
                                       const std::string& name) {
    // The maker uses these three without testing them again; kept and filter may be null and are
    // tested where they are used.
    if (!sources.device || !sources.mfts || !sources.runs) return nullptr;
    PartitionTreeMaker maker(sources, partition);
    return maker.Build(name);
}
