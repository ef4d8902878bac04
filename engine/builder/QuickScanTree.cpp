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
    for (CFileNode* node : recycledFiles_) delete node;
    delete lostFiles_;
}

int QuickScanTree::Init(std::int32_t type, CFileNode* root, IStorageDevice* device, IDirectoryTree* sink) {
    if (!device || type == kFsUnknown || !root || !root->IsFileSystemNode()) return 0;
    type_ = type;
    root_ = root;
    device_ = device;
    sink_ = sink;
    linker_.SetFileSystemType(type);
    linkedFolders_.emplace(root->GetID(), root);
    return 1;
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
        CFileNode* clone = kept->Clone();
        if (!LinkToParent(clone, linked)) {  // cannot happen: the chain is linked top down
            delete clone;
            return false;
        }
        if (IsFolder(clone)) LinkChildrenOf(clone, linked);
    }
    if (!LinkToParent(node, linked)) return false;
    if (IsFolder(node)) LinkChildrenOf(node, linked);
    return true;
}

bool QuickScanTree::LinkToRecycleParent(CFileNode* node, std::vector<CFileNode*>* linked) {
    CFileNode* parent = ChooseParent(linkedFolders_, node);
    if (!parent || !IsInRecycleBin(parent)) {
        parent = nullptr;
        auto [first, last] = linkedFolders_.equal_range(node->GetParentID());
        for (auto it = first; it != last && !parent; ++it)
            if (IsInRecycleBin(it->second)) parent = it->second;
    }
    if (!parent) return false;
    parent->AddChild(node);
    recycledFiles_.push_back(node);
    if (linked) linked->push_back(node);
    PairRecycled(node, parent);
    return true;
}

int QuickScanTree::InsertCommon(CFileNode* node, std::vector<CFileNode*>* linked, bool recycled) {
    if (!node) return 0;
    if (!root_) {  // not initialised: nothing can own the node
        delete node;
        return 0;
    }
    const bool folder = IsFolder(node);
    if (recycled || IsDeleted(node)) {
        const bool exFatFile = recycled && !folder && node->GetProperties() &&
                               node->GetProperties()->GetFileSystemKind() == kPropertyKindExFat;
        bool done = exFatFile ? LinkToRecycleParent(node, linked) : LinkToParent(node, linked);
        if (done && folder) LinkChildrenOf(node, linked);
        if (!done) done = LinkThroughKeptAncestors(node, linked);
        if (!done) Park(node);
        return done ? 1 : 0;
    }
    if (folder) {
        const std::int64_t id = node->GetID();
        if ((HasKey(waitingFolders_, id) || HasKey(waitingFiles_, id)) && LinkThroughKeptAncestors(node, linked))
            return 1;
        keptFolders_.emplace(id, node);
        return 0;
    }
    delete node;  // a present file is never shown
    return 0;
}

int QuickScanTree::Insert(CFileNode* node, std::vector<CFileNode*>* linked) {
    return InsertCommon(node, linked, false);
}

int QuickScanTree::InsertRecycled(CFileNode* node, std::vector<CFileNode*>* linked) {
    return InsertCommon(node, linked, true);
}

int QuickScanTree::Finish(std::vector<CFileNode*>* linked) {
    DeleteAll(keptFolders_);
    if (waitingFolders_.empty() && waitingFiles_.empty()) return 1;
    CFileNode* lost = linker_.LinkByParentId(waitingFolders_, waitingFiles_, linked);
    if (lost) {
        delete lostFiles_;
        lostFiles_ = lost;
        if (root_) root_->AddChild(lost);
    }
    return 1;
}
