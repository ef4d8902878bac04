#include "engine/builder/QuickScanTree.h"

#include <algorithm>
#include <set>

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/PropertyKinds.h"
#include "engine/builder/RecycleBin.h"
#include "engine/scan/IDirectoryTree.h"

QuickScanTree::~QuickScanTree() {
    for (NodeMap* map : {&linkedFolders_, &linkedFiles_, &keptFolders_, &waitingFolders_, &waitingFiles_})
        DeleteAll(*map);
}

AddNodeResult QuickScanTree::Init(std::int32_t type, FileNodePtr root, IStorageDevice* device, IDirectoryTree* sink) {
    if (!device || type == kFsUnknown || !root || !root->IsFileSystemNode())
        return AddNodeResult::Refused(std::move(root));
    type_ = type;
    root_ = root.release();
    device_ = device;
    sink_ = sink;
    linker_.SetFileSystemType(type);
    linkedFolders_.emplace(root_->GetID(), root_);
    return AddNodeResult::Taken();
}

void QuickScanTree::Enter(CFileNode* node, CFileNode* parent, std::vector<CFileNode*>* linked) {
    parent->AddChild(node);
    (IsFolder(node) ? linkedFolders_ : linkedFiles_).emplace(node->GetID(), node);
    if (linked) linked->push_back(node);
    PairRecycled(node, parent);
}

bool QuickScanTree::LinkToParent(CFileNode* node, std::vector<CFileNode*>* linked) {
    CFileNode* parent = ChooseParent(linkedFolders_, node);
    if (!parent) return false;
    Enter(node, parent, linked);
    return true;
}

void QuickScanTree::PairRecycled(CFileNode* node, CFileNode* parent) {
    if (pendingRecycled_.size() > kMaxPendingRecycled || !IsInRecycleBin(parent)) return;
    CFileNode* partner = FindRecycleBinPartner(pendingRecycled_, node);
    if (!partner) return;
    if (IsRecycleBinInfoFile(partner)) {
        RestoreRecycledFileName(device_, node, partner);
        if (IsFolder(node) && sink_) sink_->RefreshNode(node);
    } else {
        RestoreRecycledFileName(device_, partner, node);
        if (IsFolder(partner) && sink_) sink_->RefreshNode(partner);
    }
}

void QuickScanTree::LinkChildrenOf(CFileNode* folder, std::vector<CFileNode*>* linked) {
    LinkWaitingChildren(folder, waitingFolders_, waitingFiles_, [&](CFileNode* child) {
        if (LinkToParent(child, linked)) return true;
        Park(child);
        return false;
    });
}

void QuickScanTree::Park(CFileNode* node) {
    (IsFolder(node) ? waitingFolders_ : waitingFiles_).emplace(node->GetParentID(), node);
}

bool QuickScanTree::LinkThroughKeptAncestors(CFileNode* node, std::vector<CFileNode*>* linked) {
    // Walk up through present folders seen earlier until the root's
    // identifier; identifiers read from disk may loop, so a folder met twice
    // ends the walk as a failure.
    std::vector<CFileNode*> chain;
    std::set<const CFileNode*> seen;
    std::int64_t id = node->GetParentID();
    while (id != root_->GetID()) {
        auto it = keptFolders_.find(id);
        if (it == keptFolders_.end() || !seen.insert(it->second).second) return false;
        chain.insert(chain.begin(), it->second);
        id = it->second->GetParentID();
    }
    for (CFileNode* kept : chain) {
        if (HasKey(linkedFolders_, kept->GetID())) continue;
        FileNodePtr owned = kept->Clone();
        CFileNode* clone = owned.get();
        if (!LinkToParent(clone, linked)) return false;  // cannot happen: the chain is linked top down
        owned.release();  // the linked maps hold it now
        if (IsFolder(clone)) LinkChildrenOf(clone, linked);
    }
    if (!LinkToParent(node, linked)) return false;
    if (IsFolder(node)) LinkChildrenOf(node, linked);
    return true;
}

bool QuickScanTree::LinkToRecycleParent(FileNodePtr& node, std::vector<CFileNode*>* linked) {
    CFileNode* parent = ChooseParent(linkedFolders_, node.get());
    if (!parent || !IsInRecycleBin(parent)) {
        parent = nullptr;
        auto [first, last] = linkedFolders_.equal_range(node->GetParentID());
        for (auto it = first; it != last && !parent; ++it)
            if (IsInRecycleBin(it->second)) parent = it->second;
    }
    if (!parent) return false;
    CFileNode* raw = node.get();
    parent->AddChild(raw);
    recycledFiles_.push_back(std::move(node));
    if (linked) linked->push_back(raw);
    PairRecycled(raw, parent);
    return true;
}

bool QuickScanTree::InsertCommon(FileNodePtr owned, std::vector<CFileNode*>* linked, bool recycled) {
    // Before Init nothing can hold the node; a present file is never shown.
    if (!owned || !root_) return false;
    const bool folder = IsFolder(owned.get());
    const bool shown = recycled || IsDeleted(owned.get());
    if (!shown && !folder) return false;
    const bool exFatFile = recycled && !folder && owned->GetProperties() &&
                           owned->GetProperties()->GetFileSystemKind() == kPropertyKindExFat;
    if (exFatFile && LinkToRecycleParent(owned, linked)) return true;
    CFileNode* node = owned.release();  // from here on one of the maps holds it
    if (shown) {
        bool done = !exFatFile && LinkToParent(node, linked);
        if (done && folder) LinkChildrenOf(node, linked);
        if (!done) done = LinkThroughKeptAncestors(node, linked);
        if (!done) Park(node);
        return done;
    }
    const std::int64_t id = node->GetID();
    if ((HasKey(waitingFolders_, id) || HasKey(waitingFiles_, id)) && LinkThroughKeptAncestors(node, linked))
        return true;
    keptFolders_.emplace(id, node);
    return false;
}

bool QuickScanTree::Insert(FileNodePtr node, std::vector<CFileNode*>* linked) {
    return InsertCommon(std::move(node), linked, false);
}

bool QuickScanTree::InsertRecycled(FileNodePtr node, std::vector<CFileNode*>* linked) {
    return InsertCommon(std::move(node), linked, true);
}

void QuickScanTree::Finish(std::vector<CFileNode*>* linked) {
    DeleteAll(keptFolders_);
    if (waitingFolders_.empty() && waitingFiles_.empty()) return;
    if (FileNodePtr lost = linker_.LinkByParentId(waitingFolders_, waitingFiles_, linked)) {
        if (root_) root_->AddChild(lost.get());
        lostFiles_ = std::move(lost);
    }
}
