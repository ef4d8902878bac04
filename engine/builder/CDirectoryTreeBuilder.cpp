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

IDirecotryTreeBuilder* CreateDirectoryTreeBuilder() { return new CDirectoryTreeBuilder(); }

CDirectoryTreeBuilder::CDirectoryTreeBuilder() = default;

CDirectoryTreeBuilder::~CDirectoryTreeBuilder() {
    trees_.clear();
    quick_.reset();
    // Held nodes that never reached a tree.
    for (auto* list : {&heldFiles_, &heldFolders_, &heldInfoFiles_})
        for (CFileNode* node : *list) delete node;
}

int CDirectoryTreeBuilder::TreeKindOfType(std::int32_t type) {
    switch (type) {
        case kFsFat12: case kFsFat16: case kFsFat32: return kTreeKindFat;
        case kFsNtfs: return kTreeKindNtfs;
        case kFsExt2: case kFsExt3: return kTreeKindExt;
        case kFsRaw: return kTreeKindCarved;
        case kFsExFat: return kTreeKindExFat;
        default: return kTreeKindOther;
    }
}

std::int32_t CDirectoryTreeBuilder::PartitionTypeCode(std::int32_t type) {
    if (type >= kFsFat12 && type <= kFsFat32) return kFsFat32;
    if (type >= kFsNtfs && type <= kFsExFat) return type;
    return kFsUnknown;
}

int CDirectoryTreeBuilder::Init(const char* rootName, IDirectoryTree* sink, IRecoveryFilter* filter, int completeMode,
                                IStorageDevice* device, int option) {
    if (!sink || !filter || !rootName || !device) return 0;
    rootName_ = rootName;
    sink_ = sink;
    filter_ = filter;
    completeMode_ = completeMode;
    device_ = device;
    if (completeMode == kBuilderQuick) quick_ = std::make_unique<QuickScanTree>();
    evaluation_.Init(device->GetSectorCount(), option);
    sink_->SetRootCaption(rootName);
    return 1;
}

CFileNode* CDirectoryTreeBuilder::GetQuickRoot() const { return quick_ ? quick_->GetRoot() : nullptr; }

bool CDirectoryTreeBuilder::IsBeyondDevice(const CFileNode* node) {
    if (!node->GetProperties()) return true;
    std::int64_t deviceBytes = 0;
    if (__builtin_mul_overflow(device_->GetSectorCount(), static_cast<std::int64_t>(device_->GetSectorSize()),
                               &deviceBytes))
        return false;  // a device past 2^63 bytes holds every size
    return node->GetProperties()->GetFileSize() >= deviceBytes;
}

PartitionTree* CDirectoryTreeBuilder::TreeOf(const CSearchedPartitionInfo* partition) const {
    if (!partition) return nullptr;
    for (const auto& tree : trees_)
        if (tree->GetPartition() == partition) return tree.get();
    return nullptr;
}

void CDirectoryTreeBuilder::CountAccepted(CFileNode* node) {
    sink_->CountFile(node);
    ++nodeCount_;
    if (!IsFolder(node)) ++fileCount_;
}

int CDirectoryTreeBuilder::AddRootNode(CFileNode* root) {
    if (!root || !root->IsFileSystemNode() || !sink_) return 0;
    if (completeMode_ == kBuilderQuick) return quick_->Init(root->GetFileSystemType(), root, device_, sink_);
    if (built_) return 1;
    auto tree = std::make_unique<PartitionTree>();
    if (!tree->Init(root->GetFileSystemType(), root)) return 0;
    trees_.push_back(std::move(tree));
    return 1;
}

int CDirectoryTreeBuilder::AddNode(CFileNode* node, int kind, int* error) {
    if (error) *error = 0;
    if (!node) return 0;
    if (!sink_) {  // not initialised: nothing can hold the node
        delete node;
        return 1;
    }
    if (progress_) progress_->Continued();
    if (!filter_->Match(node) || IsBeyondDevice(node)) {
        delete node;
        return 1;
    }
    return completeMode_ == kBuilderQuick ? AddQuickNode(node) : AddDeepNode(node, kind, error);
}

int CDirectoryTreeBuilder::AddDeepNode(CFileNode* node, int kind, int* error) {
    CountAccepted(node);
    if (nodeCount_ > nodeLimit_) {
        delete node;
        return 1;
    }
    PartitionTree* tree = nullptr;
    if (kind != kTreeKindExt)
        for (const auto& t : trees_)
            if (TreeKindOfType(t->GetRoot()->GetFileSystemType()) == kind) {
                tree = t.get();
                break;
            }
    if (!tree) {
        if (error) *error = kErrorNoTreeForKind;
        return 0;
    }
    std::vector<CFileNode*> linked;
    if (tree->Insert(node, &linked) == 1) {
        if (!tree->IsAnnounced()) {
            sink_->AddFileTree(tree->GetRoot(), 0);
            tree->SetAnnounced(1);
        }
        if (!built_ && !linked.empty()) sink_->AddFileNodes(linked, 0);
    }
    return 1;
}

void CDirectoryTreeBuilder::AnnounceQuick(std::vector<CFileNode*>& linked) {
    if (!quick_->IsAnnounced() && quick_->GetRoot()) {
        sink_->AddFileTree(quick_->GetRoot(), 0);
        quick_->SetAnnounced(1);
    }
    if (!linked.empty()) sink_->AddFileNodes(linked, 0);
}

bool CDirectoryTreeBuilder::HoldRecycled(CFileNode* node) {
    const bool belongs = IsInRecycleBin(node) || IsRecycleBinInfoFile(node) || IsRecycleBinDataFile(node) ||
                         std::find(heldFolderIds_.begin(), heldFolderIds_.end(), node->GetParentID()) !=
                             heldFolderIds_.end();
    if (!belongs) return false;
    if (!node->GetProperties()) {
        delete node;
    } else if (IsFolder(node)) {
        heldFolders_.push_back(node);
        heldFolderIds_.push_back(node->GetID());
    } else if (std::string_view(NodeName(node)).starts_with("$I")) {
        heldInfoFiles_.push_back(node);
    } else {
        heldFiles_.push_back(node);
    }
    return true;
}

int CDirectoryTreeBuilder::AddQuickNode(CFileNode* node) {
    if (HoldRecycled(node)) return 1;
    if (IsDeleted(node)) sink_->CountFile(node);
    std::vector<CFileNode*> linked;
    if (quick_->Insert(node, &linked) == 1) AnnounceQuick(linked);
    return 1;
}

void CDirectoryTreeBuilder::RenameFromHeldInfo(CFileNode* node) {
    const std::string_view name = NodeName(node);
    if (!name.starts_with("$R") || IsRecycleBinFolder(node)) return;
    auto partner = std::find_if(heldInfoFiles_.begin(), heldInfoFiles_.end(), [&](CFileNode* info) {
        const std::string_view infoName = NodeName(info);
        const std::size_t shorter = std::min(infoName.size(), name.size());
        if (shorter < 2) return false;
        return infoName.substr(2, shorter - 2) == name.substr(2, shorter - 2);
    });
    if (partner == heldInfoFiles_.end()) return;
    std::int64_t base = 0;
    std::int32_t sectorsPerCluster = 0;
    if (CFileNode* root = quick_->GetRoot()) root->GetPartitionInfo(&base, &sectorsPerCluster);
    RestoreRecycledFileNameEx(device_, node, *partner, base, sectorsPerCluster);
    delete *partner;  // an information file never reaches a tree
    heldInfoFiles_.erase(partner);
}

void CDirectoryTreeBuilder::PlaceHeldRecycled() {
    if (heldFolders_.empty()) return;
    std::stable_sort(heldFolders_.begin(), heldFolders_.end(),
                     [](const CFileNode* a, const CFileNode* b) { return a->GetParentID() < b->GetParentID(); });
    for (auto* list : {&heldFolders_, &heldFiles_}) {
        std::vector<CFileNode*> nodes;
        nodes.swap(*list);
        for (CFileNode* node : nodes) {
            RenameFromHeldInfo(node);
            std::vector<CFileNode*> linked;
            if (quick_->InsertRecycled(node, &linked) && !linked.empty()) AnnounceQuick(linked);
        }
    }
    heldFolderIds_.clear();
}

void CDirectoryTreeBuilder::BuildTree() {
    built_ = 1;
    if (completeMode_ == kBuilderQuick) {
        if (quick_ && quick_->GetRoot()) PlaceHeldRecycled();
        return;
    }
    if (stopped_.load()) return;
    nodeCount_ = 0;
    chosen_.clear();
    SelectTrees();
    if (trees_.empty()) return;

    // One tree per chosen partition, made from the scan-time tree of its type
    // (a partition that matches several scan-time trees still gets one).
    std::vector<std::unique_ptr<PartitionTree>> made;
    std::vector<CSearchedPartitionInfo*> done;
    for (auto& tree : trees_) {
        for (CSearchedPartitionInfo* p : chosen_) {
            if (PartitionTypeCode(p->GetType()) != PartitionTypeCode(tree->GetType())) continue;
            if (std::find(done.begin(), done.end(), p) != done.end()) continue;
            if (auto fresh = MakePartitionTree(*tree, p)) {
                made.push_back(std::move(fresh));
                done.push_back(p);
            }
        }
        if (tree->IsAnnounced()) sink_->RemoveFileTree(tree->GetRoot());
        tree.reset();
    }
    trees_ = std::move(made);
}

std::unique_ptr<PartitionTree> CDirectoryTreeBuilder::MakePartitionTree(const PartitionTree& from,
                                                                        CSearchedPartitionInfo* p) {
    CFileNode* clone = from.GetRoot()->Clone();
    auto* root = dynamic_cast<CFileSystemNode*>(clone);
    if (!root) {
        delete clone;
        return nullptr;
    }
    if (root->GetFileSystemType() != kFsExt2 && root->GetFileSystemType() != kFsExt3) {
        root->SetPartitionInfo(p->GetClusterBaseSector(), p->GetSectorsPerCluster());
        root->SetFileSystemType(p->GetType());
        static const char* const kNames[] = {"FAT12", "FAT16", "FAT32", "NTFS", "EXT2", "EXT3", "RAW", "EXFAT"};
        if (p->GetType() >= 0 && p->GetType() <= 7 && root->GetProperties())
            root->GetProperties()->SetName(kNames[p->GetType()]);
    }
    auto tree = std::make_unique<PartitionTree>();
    if (!tree->Init(p->GetType(), root)) {
        delete root;
        return nullptr;
    }
    tree->SetPartition(p);
    return tree;
}

void CDirectoryTreeBuilder::DropTree(PartitionTree* tree) {
    if (tree->IsAnnounced()) sink_->RemoveFileTree(tree->GetRoot());
}

void CDirectoryTreeBuilder::SelectTrees() {
    std::vector<CSearchedPartitionInfo*> result;
    evaluation_.GetResult(result);
    if (result.empty()) {
        for (auto& tree : trees_) DropTree(tree.get());
        trees_.clear();
        return;
    }
    std::vector<PartitionTree*> kept;
    std::int64_t total = 0;
    for (CSearchedPartitionInfo* c : result) {
        for (auto& tree : trees_) {
            if (total > kMaxSelectedNodes - 1) break;
            if (PartitionTypeCode(c->GetType()) != PartitionTypeCode(tree->GetType())) continue;
            const std::int64_t n = tree->NodeCount();
            for (std::int64_t i = 0; i < n; ++i)
                if (CFileNode* node = tree->NodeAt(i); node && c->QueryFile(node)) ++total;
            if (total < kMaxSelectedNodes) {
                kept.push_back(tree.get());
                chosen_.push_back(c);
            }
        }
    }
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
        if (std::find(kept.begin(), kept.end(), tree.get()) != kept.end()) return false;
        DropTree(tree.get());
        return true;
    });
}

int CDirectoryTreeBuilder::AddPartitionNode(CFileNode* node, CSearchedPartitionInfo* partition) {
    PartitionTree* tree = TreeOf(partition);
    if (!node || !tree) return 0;
    if (!filter_->Match(node)) {
        delete node;
        return 1;
    }
    tree->Insert(node, nullptr);
    sink_->CountFile(node);
    if (!IsFolder(node)) ++fileCount_;
    return 1;
}

int CDirectoryTreeBuilder::AddFoundNode(CFileNode* node, CSearchedPartitionInfo* partition) {
    if (!node || !sink_) return 0;
    if (!node->IsFileSystemNode() && !filter_->Match(node)) {
        delete node;
        return 1;
    }
    if (partition) {
        PartitionTree* tree = TreeOf(partition);
        if (!tree) return 0;
        if (node->IsFileSystemNode()) node->SetParentID(tree->GetRoot()->GetID());
        sink_->CountFile(node);
        if (!IsFolder(node)) ++fileCount_;
        if (!tree->AddCarvedNode(node)) delete node;  // not a carved node: nowhere to keep it
        return 1;
    }
    if (trees_.empty()) trees_.push_back(std::make_unique<PartitionTree>());
    PartitionTree* tree = trees_.front().get();
    sink_->CountFile(node);
    if (!IsFolder(node)) ++fileCount_;
    if (node->IsFileSystemNode()) {
        if (!tree->Init(kFsRaw, node)) delete node;
    } else if (tree->GetRoot()) {
        tree->Insert(node, nullptr);
    } else {
        delete node;  // no root yet: nothing could ever link it
    }
    return 1;
}

int CDirectoryTreeBuilder::SetPartitionRoot(CFileNode* root, CSearchedPartitionInfo* partition) {
    PartitionTree* tree = TreeOf(partition);
    if (!tree) return 0;
    tree->SetRoot(root, filter_);
    return 1;
}

int CDirectoryTreeBuilder::AddCandidatePartition(CSearchedPartitionInfo* partition) {
    return evaluation_.AddCandidate(partition);
}

int CDirectoryTreeBuilder::GetBestPartitions(std::vector<CSearchedPartitionInfo*>& partitions) {
    return evaluation_.GetResult(partitions);
}

void CDirectoryTreeBuilder::PlaceLostNodes(CSearchedPartitionInfo* partition) {
    if (completeMode_ != kBuilderComplete) return;
    if (PartitionTree* tree = TreeOf(partition)) tree->PlaceLostNodes();
}

CFileNode* CDirectoryTreeBuilder::FindPartitionRoot(CSearchedPartitionInfo* partition) {
    PartitionTree* tree = TreeOf(partition);
    return tree ? tree->GetRoot() : nullptr;
}

void CDirectoryTreeBuilder::Finish() {
    if (!stopped_.load() && sink_) {
        if (completeMode_ == kBuilderComplete) {
            for (auto& tree : trees_) {
                tree->AttachCarvedTree();
                if (tree->GetRoot()) sink_->AddFileTree(tree->GetRoot(), 1);
            }
        } else if (quick_ && quick_->GetRoot()) {
            std::vector<CFileNode*> linked;
            quick_->Finish(&linked);
            if (!quick_->IsAnnounced()) {
                sink_->AddFileTree(quick_->GetRoot(), 0);
                quick_->SetAnnounced(1);
            }
            sink_->AddFileNodes(linked, 1);
        }
    }
    // The candidates belong to the searches, which may go from here on.
    evaluation_.Clear();
    chosen_.clear();
    for (auto& tree : trees_) tree->SetPartition(nullptr);
}
