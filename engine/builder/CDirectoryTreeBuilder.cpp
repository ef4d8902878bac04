/*
 * Sorts the nodes found by a scan into directory trees and reports trees, nodes and counts to the
 * sink. Quick mode fills one QuickScanTree and holds recycle-bin nodes back until BuildTree; the
 * other modes fill one PartitionTree for each accepted root. BuildTree then replaces those
 * scan-time trees with a fresh tree for each chosen partition, after which nodes can be added by
 * partition. The order is Init, roots, nodes and candidates, BuildTree, partition nodes, Finish.
 * Nodes are passed by ownership: a Refused result hands the node back, while Taken means it was
 * either placed or dropped.
 */
#include "engine/builder/CDirectoryTreeBuilder.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/builder/NodeMaps.h"
#include "engine/builder/PartitionTree.h"
#include "engine/builder/QuickScanTree.h"
#include "engine/builder/RecycleBin.h"
#include "engine/scan/IDirectoryTree.h"
#include "engine/scan/IProgress.h"
#include "engine/scan/IRecoveryFilter.h"
#include "engine/search/CSearchedPartitionInfo.h"
#include "storage/IStorageDevice.h"
#include "storage/volumes/FileSystemTable.h"

DirectoryTreeBuilderPtr CreateDirectoryTreeBuilder() { return DirectoryTreeBuilderPtr(new CDirectoryTreeBuilder()); }

CDirectoryTreeBuilder::CDirectoryTreeBuilder() = default;

CDirectoryTreeBuilder::~CDirectoryTreeBuilder() {
    trees_.clear();
    quick_.reset();
}

TreeKind CDirectoryTreeBuilder::TreeKindOfType(FileSystemTypeCode type) { return FileSystemTable::TreeKindOf(type); }

// Reduces a type to the form used to match candidates with trees. A FAT16 candidate matches a
// FAT12 tree because both become kFat32, while ext2 and ext3 stay distinct.
FileSystemTypeCode CDirectoryTreeBuilder::PartitionTypeCode(FileSystemTypeCode type) {
    switch (type) {
        case FsType::kFat12:
        case FsType::kFat16:
        case FsType::kFat32: return FsType::kFat32;
        case FsType::kNtfs:
        case FsType::kExt2:
        case FsType::kExt3:
        case FsType::kRaw:
        case FsType::kExFat: return type;
        case FsType::kUnallocated:
        case FsType::kUnknown: break;
    }
    return FsType::kUnknown;
}

bool CDirectoryTreeBuilder::Init(const char* rootName, IDirectoryTree* sink, IRecoveryFilter* filter, int completeMode,
                                 IStorageDevice* device, int option) {
    // A null argument leaves the builder as it was. The sink, filter and device are used by later
    // calls, so they must outlive the work done here.
    if (!sink || !filter || !rootName || !device) return false;
    rootName_ = rootName;
    sink_ = sink;
    filter_ = filter;
    completeMode_ = completeMode;
    device_ = device;
    if (completeMode == kBuilderQuick) quick_ = std::make_unique<QuickScanTree>();
    evaluation_.Init(device->GetSectorCount(), option);
    sink_->SetRootCaption(rootName);
    return true;
}

CFileNode* CDirectoryTreeBuilder::GetQuickRoot() const { return quick_ ? quick_->GetRoot() : nullptr; }

// A file as large as the device already counts as beyond it: with 1000 sectors of 512 bytes,
// 512000 is rejected and 511999 passes. A node without properties has no size to test and is
// rejected as well.
bool CDirectoryTreeBuilder::IsBeyondDevice(const CFileNode* node) {
    if (!node->GetProperties()) return true;
    std::int64_t deviceBytes = 0;
    if (__builtin_mul_overflow(device_->GetSectorCount(), static_cast<std::int64_t>(device_->GetSectorSize()),
                               &deviceBytes))
        return false;  // a device past 2^63 bytes holds every size
    return node->GetProperties()->GetFileSize() >= deviceBytes;
}

PartitionTree* CDirectoryTreeBuilder::TreeOf(const CSearchedPartitionInfo* partition) const {
    // Scan-time trees and the disk's own tree have a null partition, so without this test a null
    // argument would match one of them.
    if (!partition) return nullptr;
    for (const auto& tree : trees_)
        if (tree->GetPartition() == partition) return tree.get();
    return nullptr;
}

// nodeCount_ includes folders and is what the node limit is tested against; fileCount_ leaves
// folders out.
void CDirectoryTreeBuilder::CountAccepted(CFileNode* node) {
    sink_->CountFile(node);
    ++nodeCount_;
    if (!IsFolder(node)) ++fileCount_;
}

AddNodeResult CDirectoryTreeBuilder::AddRootNode(FileNodePtr root) {
    // The sink is set by Init, so a root that comes earlier is handed back to the caller.
    if (!root || !root->IsFileSystemNode() || !sink_) return AddNodeResult::Refused(std::move(root));
    const FileSystemTypeCode type = root->GetFileSystemType();
    if (completeMode_ == kBuilderQuick) return quick_->Init(type, std::move(root), device_, sink_);
    if (built_) return AddNodeResult::Taken();  // the trees are chosen: a late root is dropped
    auto tree = std::make_unique<PartitionTree>();
    AddNodeResult result = tree->Init(type, std::move(root));
    // Only a tree that accepted its root is kept, so a failed Init leaves no empty tree behind.
    if (result) trees_.push_back(std::move(tree));
    return result;
}

AddNodeResult CDirectoryTreeBuilder::AddNode(FileNodePtr node, TreeKind kind, int* error) {
    if (error) *error = 0;
    if (!node) return {};
    // Not initialised, refused by the filter or beyond the device: dropped.
    if (!sink_) return AddNodeResult::Taken();
    // Waiting here holds up the calling search while the user has paused, before any work is done
    // on the node.
    if (progress_) progress_->WaitWhilePaused();
    if (!filter_->Match(node.get()) || IsBeyondDevice(node.get())) return AddNodeResult::Taken();
    return completeMode_ == kBuilderQuick ? AddQuickNode(std::move(node)) : AddDeepNode(std::move(node), kind, error);
}

AddNodeResult CDirectoryTreeBuilder::AddDeepNode(FileNodePtr node, TreeKind kind, int* error) {
    // Counting comes before the limit test, so the sink still counts nodes that are then dropped.
    // With a limit of 1000, the 1000th node goes on to a tree and the 1001st is only counted.
    CountAccepted(node.get());
    if (nodeCount_ > nodeLimit_) return AddNodeResult::Taken();  // past the limit: dropped
    // The first tree of the kind takes the node, even if several roots of that kind were added.
    // Nodes of kind kExt are not matched to a tree and end in the refusal below.
    PartitionTree* tree = nullptr;
    if (kind != TreeKind::kExt)
        for (const auto& t : trees_)
            if (TreeKindOfType(t->GetRoot()->GetFileSystemType()) == kind) {
                tree = t.get();
                break;
            }
    if (!tree) {
        if (error) *error = kErrorNoTreeForKind;
        return AddNodeResult::Refused(std::move(node));
    }
    // Insert fills this with the nodes that became linked, which can differ from the one node
    // passed in.
    std::vector<CFileNode*> linked;
    if (tree->Insert(std::move(node), &linked)) {
        // The sink must know the tree before it is given nodes of it, so the root is announced
        // first, and only once.
        if (!tree->IsAnnounced()) {
            sink_->AddFileTree(tree->GetRoot(), 0);
            tree->SetAnnounced(true);
        }
        if (!built_ && !linked.empty()) sink_->AddFileNodes(linked, 0);
    }
    return AddNodeResult::Taken();
}

// Reports the tree once, then the newly linked nodes. The order matters because the nodes belong
// to a tree the sink must already have.
void CDirectoryTreeBuilder::AnnounceQuick(std::vector<CFileNode*>& linked) {
    if (!quick_->IsAnnounced() && quick_->GetRoot()) {
        sink_->AddFileTree(quick_->GetRoot(), 0);
        quick_->SetAnnounced(true);
    }
    if (!linked.empty()) sink_->AddFileNodes(linked, 0);
}

// Takes the node over only when it returns true; on false the caller still owns it. The parent
// test catches the contents of folders already held, so it depends on a folder arriving before its
// children.
bool CDirectoryTreeBuilder::HoldRecycled(FileNodePtr& node) {
    const CFileNode* n = node.get();
    const bool belongs = IsInRecycleBin(n) || IsRecycleBinInfoFile(n) || IsRecycleBinDataFile(n) ||
                         std::find(heldFolderIds_.begin(), heldFolderIds_.end(), n->GetParentID()) !=
                             heldFolderIds_.end();
    if (!belongs) return false;
    if (!n->GetProperties()) {
        node.reset();  // nothing to pair or show
    } else if (IsFolder(n)) {
        // The ID is read before the move, and later nodes with this parent ID are then held too.
        heldFolderIds_.push_back(n->GetID());
        heldFolders_.push_back(std::move(node));
    } else if (std::string_view(NodeName(n)).starts_with("$I")) {
        heldInfoFiles_.push_back(std::move(node));
    } else {
        heldFiles_.push_back(std::move(node));
    }
    return true;
}

AddNodeResult CDirectoryTreeBuilder::AddQuickNode(FileNodePtr node) {
    // Held nodes leave here, so they are not included in the count of deleted files on the next
    // line.
    if (HoldRecycled(node)) return AddNodeResult::Taken();
    if (IsDeleted(node.get())) sink_->CountFile(node.get());
    std::vector<CFileNode*> linked;
    if (quick_->Insert(std::move(node), &linked)) AnnounceQuick(linked);
    return AddNodeResult::Taken();
}

// Gives a recycled "$R" item its former name from the matching "$I" file; Windows writes the two
// with the same code, as in $RABC123.txt and $IABC123.txt. An item without a partner keeps the
// name it has.
void CDirectoryTreeBuilder::RenameFromHeldInfo(CFileNode* node) {
    const std::string_view name = NodeName(node);
    if (!name.starts_with("$R") || IsRecycleBinFolder(node)) return;
    auto partner = std::find_if(heldInfoFiles_.begin(), heldInfoFiles_.end(), [&](const FileNodePtr& info) {
        return IsRecycleBinPartnerName(name, NodeName(info.get()), RecyclePairing::kCodeOnward);
    });
    if (partner == heldInfoFiles_.end()) return;
    // The restore call needs the volume's position and cluster size to find data on the device;
    // both stay 0 when the tree has no root.
    std::int64_t base = 0;
    std::int32_t sectorsPerCluster = 0;
    if (CFileNode* root = quick_->GetRoot()) root->GetPartitionInfo(&base, &sectorsPerCluster);
    RestoreRecycledFileNameEx(device_, node, partner->get(), base, sectorsPerCluster);
    heldInfoFiles_.erase(partner);  // an information file never reaches a tree
}

void CDirectoryTreeBuilder::PlaceHeldRecycled() {
    if (heldFolders_.empty()) return;
    // Folders with lower parent IDs go first, and the stable sort keeps the order of arrival among
    // folders with the same parent.
    std::stable_sort(heldFolders_.begin(), heldFolders_.end(), [](const FileNodePtr& a, const FileNodePtr& b) {
        return a->GetParentID() < b->GetParentID();
    });
    // Folders are placed before files so that a file's folder is already in the tree when the file
    // is inserted.
    for (auto* list : {&heldFolders_, &heldFiles_}) {
        std::vector<FileNodePtr> nodes;
        // The swap empties the member list at once, so its nodes cannot be placed a second time by
        // a later call.
        nodes.swap(*list);
        for (FileNodePtr& node : nodes) {
            RenameFromHeldInfo(node.get());
            std::vector<CFileNode*> linked;
            if (quick_->InsertRecycled(std::move(node), &linked) && !linked.empty()) AnnounceQuick(linked);
        }
    }
    heldFolderIds_.clear();
}

void CDirectoryTreeBuilder::BuildTree() {
    // Set before anything else, because from here on AddRootNode drops late roots and AddDeepNode
    // no longer reports linked nodes.
    built_ = true;
    if (completeMode_ == kBuilderQuick) {
        if (quick_ && quick_->GetRoot()) PlaceHeldRecycled();
        return;
    }
    // After a stop the scan-time trees stay as they are, with no partition tied to them, so the
    // calls that look up a partition find no tree.
    if (stopped_.load()) return;
    nodeCount_ = 0;
    chosen_.clear();
    SelectTrees();
    if (trees_.empty()) return;

    // One tree per chosen partition, made from the scan-time tree of its type
    // (a partition that matches several scan-time trees still gets one).
    std::vector<std::unique_ptr<PartitionTree>> made;
    // SelectTrees can list one partition several times, once for each matching tree, so this list
    // is what limits it to a single new tree.
    std::vector<CSearchedPartitionInfo*> done;
    for (auto& tree : trees_) {
        for (CSearchedPartitionInfo* p : chosen_) {
            if (PartitionTypeCode(p->GetType()) != PartitionTypeCode(tree->GetType())) continue;
            if (std::find(done.begin(), done.end(), p) != done.end()) continue;
            if (auto fresh = MakePartitionTree(*tree, p)) {
                made.push_back(std::move(fresh));
                // Recorded only on success, so a partition whose tree could not be made from one
                // scan-time tree can still be tried with the next.
                done.push_back(p);
            }
        }
        // The sink is told while the root still exists; the reset on the next line destroys the
        // tree.
        if (tree->IsAnnounced()) sink_->RemoveFileTree(tree->GetRoot());
        tree.reset();
    }
    trees_ = std::move(made);
}

// Works on a copy of the root, so one scan-time tree can serve several partitions. Returns null
// when the copy is not a CFileSystemNode or the new tree does not accept it.
std::unique_ptr<PartitionTree> CDirectoryTreeBuilder::MakePartitionTree(const PartitionTree& from,
                                                                        CSearchedPartitionInfo* p) {
    FileNodePtr clone = from.GetRoot()->Clone();
    auto* root = dynamic_cast<CFileSystemNode*>(clone.get());
    if (!root) return nullptr;
    // Ext roots keep the position, cluster size and type copied from the scan; for the others the
    // candidate's values replace them.
    if (root->GetFileSystemType() != FsType::kExt2 && root->GetFileSystemType() != FsType::kExt3) {
        root->SetPartitionInfo(p->GetClusterBaseSector(), p->GetSectorsPerCluster());
        root->SetFileSystemType(p->GetType());
        // Roots of file systems with property objects are named after the type.
        const FileSystemDescriptor* d = FileSystemTable::Data(p->GetType());
        if (d && d->propertyKind != kPropertyKindNone && root->GetProperties())
            root->GetProperties()->SetName(d->NameOf(p->GetType()));
    }
    auto tree = std::make_unique<PartitionTree>();
    if (!tree->Init(p->GetType(), std::move(clone))) return nullptr;
    // This link is what TreeOf searches for, and it lasts until Finish clears it.
    tree->SetPartition(p);
    return tree;
}

// Only withdraws the tree from the sink; the caller must remove it from trees_ afterwards, while
// the root is still valid here.
void CDirectoryTreeBuilder::DropTree(PartitionTree* tree) {
    if (tree->IsAnnounced()) sink_->RemoveFileTree(tree->GetRoot());
}

// Fills chosen_ with the partitions to build and removes trees that match none of them. One NTFS
// candidate and two NTFS trees keep both trees and put the candidate into chosen_ twice, which
// BuildTree reduces to one new tree.
void CDirectoryTreeBuilder::SelectTrees() {
    std::vector<CSearchedPartitionInfo*> result;
    evaluation_.GetResult(result);
    // Without a candidate no tree survives, and BuildTree then ends early on the empty list.
    if (result.empty()) {
        for (auto& tree : trees_) DropTree(tree.get());
        trees_.clear();
        return;
    }
    std::vector<PartitionTree*> kept;
    for (CSearchedPartitionInfo* c : result) {
        for (auto& tree : trees_) {
            if (PartitionTypeCode(c->GetType()) != PartitionTypeCode(tree->GetType())) continue;
            kept.push_back(tree.get());
            chosen_.push_back(c);
        }
    }
    // When no tree type matched, the best-placed candidate is compared with the type stored in
    // each root instead of the tree's own type, and the first match is used.
    if (kept.empty()) {
        CSearchedPartitionInfo* first = result.front();
        for (auto& tree : trees_)
            if (PartitionTypeCode(tree->GetRoot()->GetFileSystemType()) == PartitionTypeCode(first->GetType())) {
                kept.push_back(tree.get());
                chosen_.push_back(first);
                break;
            }
    }
    std::erase_if(trees_, [&](const std::unique_ptr<PartitionTree>& tree) {
        // Pointers in kept stay valid during the removal because the trees are held by unique_ptr
        // and only the trees not in kept are destroyed.
        if (std::find(kept.begin(), kept.end(), tree.get()) != kept.end()) return false;
        DropTree(tree.get());
        return true;
    });
}

// Works between BuildTree, which ties trees to partitions, and Finish, which unties them. Outside
// that span no tree is found and the node returns to the caller.
AddNodeResult CDirectoryTreeBuilder::AddPartitionNode(FileNodePtr node, CSearchedPartitionInfo* partition) {
    PartitionTree* tree = TreeOf(partition);
    if (!node || !tree) return AddNodeResult::Refused(std::move(node));
    if (!filter_->Match(node.get())) return AddNodeResult::Taken();  // dropped
    CFileNode* raw = node.get();
    tree->Insert(std::move(node), nullptr);
    sink_->CountFile(raw);
    if (!IsFolder(raw)) ++fileCount_;
    return AddNodeResult::Taken();
}

AddNodeResult CDirectoryTreeBuilder::AddFoundNode(FileNodePtr node, CSearchedPartitionInfo* partition) {
    if (!node || !sink_) return AddNodeResult::Refused(std::move(node));
    // File-system nodes are roots rather than found files, so the filter is not asked about them.
    if (!node->IsFileSystemNode() && !filter_->Match(node.get())) return AddNodeResult::Taken();  // dropped
    PartitionTree* tree = nullptr;
    if (partition) {
        tree = TreeOf(partition);
        if (!tree) return AddNodeResult::Refused(std::move(node));
        // The partition's tree already has a root, so a further file-system node is hung below it
        // as a child.
        if (node->IsFileSystemNode()) node->SetParentID(tree->GetRoot()->GetID());
    } else {
        tree = DiskTree();
    }
    // Counting has to come before the node is moved into a tree, since the pointer is empty
    // afterwards.
    sink_->CountFile(node.get());
    if (!IsFolder(node.get())) ++fileCount_;
    // What the tree refuses (not a carved node, a second root, no root yet to
    // link under) is counted but has nowhere to go: it is dropped here.
    if (partition) tree->AddCarvedNode(std::move(node));
    else if (node->IsFileSystemNode()) tree->Init(FsType::kRaw, std::move(node));
    else if (tree->GetRoot()) tree->Insert(std::move(node), nullptr);
    return AddNodeResult::Taken();
}

PartitionTree* CDirectoryTreeBuilder::DiskTree() {
    // The disk's own tree of carved files: beside the rebuilt partitions'
    // trees, never one of them.
    for (const auto& tree : trees_)
        if (!tree->GetPartition() && (!tree->GetRoot() || tree->GetType() == FsType::kRaw)) return tree.get();
    trees_.push_back(std::make_unique<PartitionTree>());
    return trees_.back().get();
}

// On Taken the new root has gone to the partition's tree together with the filter; without such a
// tree the caller gets the root back.
SetRootResult CDirectoryTreeBuilder::SetPartitionRoot(FileNodeTreePtr root, CSearchedPartitionInfo* partition) {
    PartitionTree* tree = TreeOf(partition);
    if (!tree) return SetRootResult::Refused(std::move(root));
    tree->SetRoot(std::move(root), filter_);
    return SetRootResult::Taken();
}

bool CDirectoryTreeBuilder::AddCandidatePartition(CSearchedPartitionInfo* partition) {
    return evaluation_.AddCandidate(partition);
}

int CDirectoryTreeBuilder::GetBestPartitions(std::vector<CSearchedPartitionInfo*>& partitions) {
    return evaluation_.GetResult(partitions);
}

void CDirectoryTreeBuilder::PlaceLostNodes(CSearchedPartitionInfo* partition) {
    // The other modes leave nodes without a known parent where they are.
    if (completeMode_ != kBuilderComplete) return;
    if (PartitionTree* tree = TreeOf(partition)) tree->PlaceLostNodes();
}

CFileNode* CDirectoryTreeBuilder::FindPartitionRoot(CSearchedPartitionInfo* partition) {
    PartitionTree* tree = TreeOf(partition);
    return tree ? tree->GetRoot() : nullptr;
}

// Reports the finished trees to the sink, unless the scan was stopped, and then lets go of the
// candidates in either case. Partition nodes must all be added before this call.
void CDirectoryTreeBuilder::Finish() {
    if (!stopped_.load() && sink_) {
        if (completeMode_ == kBuilderComplete) {
            for (auto& tree : trees_) {
                // Carved files are attached before the tree is handed to the sink, so that the
                // listed tree already contains them. The check that follows removes empty folders
                // from the tree it looks at, which is why it is reached only for the disk's own
                // raw tree.
                tree->AttachCarvedTree();
                // The disk's own carved-file tree with no file left (the
                // filter took them all) is not listed.
                const bool emptyCarved = !tree->GetPartition() && tree->GetType() == FsType::kRaw &&
                                         !PartitionTree::DropEmptyCarvedFolders(tree->GetRoot());
                if (tree->GetRoot() && !emptyCarved) sink_->AddFileTree(tree->GetRoot(), 1);
            }
        } else if (quick_ && quick_->GetRoot()) {
            std::vector<CFileNode*> linked;
            // Collects the nodes that get linked only at the end; the tree is announced below if
            // no earlier node caused it, and then these nodes follow.
            quick_->Finish(&linked);
            if (!quick_->IsAnnounced()) {
                sink_->AddFileTree(quick_->GetRoot(), 0);
                quick_->SetAnnounced(true);
            }
            sink_->AddFileNodes(linked, 1);
        }
    }
    // The candidates belong to the searches, which may go from here on.
    evaluation_.Clear();
    chosen_.clear();
    // The trees outlive the candidates, so their pointers are cleared to keep them from dangling.
    // TreeOf finds no partition from here on.
    for (auto& tree : trees_) tree->SetPartition(nullptr);
}
