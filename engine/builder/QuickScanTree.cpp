/*
 * Builds the tree of a quick scan, which shows deleted and recycled nodes and uses present folders
 * only as the path to them. Present folders are set aside in keptFolders_; when a shown node needs
 * one, copies of the folders between it and the root are linked from the top down. Nodes whose
 * path is not known yet wait by parent identifier, and Finish gathers those that are left. Each
 * node linked below a recycle-bin folder is also matched with its partner, so that its name can be
 * restored. Init must come first, since nodes are refused until there is a root.
 */
#include "engine/builder/QuickScanTree.h"

#include <algorithm>
#include <set>

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/PropertyKinds.h"
#include "engine/builder/RecycleBin.h"
#include "engine/scan/IDirectoryTree.h"

AddNodeResult QuickScanTree::Init(FileSystemTypeCode type, FileNodePtr root, IStorageDevice* device,
                                  IDirectoryTree* sink) {
    if (!device || type == FsType::kUnknown || !root || !root->IsFileSystemNode())
        return AddNodeResult::Refused(std::move(root));
    type_ = type;
    root_ = root.get();
    device_ = device;
    sink_ = sink;
    linker_.SetFileSystemType(type);
    linkedFolders_.emplace(root_->GetID(), std::move(root));
    return AddNodeResult::Taken();
}

CFileNode* QuickScanTree::Enter(FileNodePtr owned, CFileNode* parent, std::vector<CFileNode*>* linked) {
    CFileNode* node = owned.get();
    parent->AddChild(node);
    (IsFolder(node) ? linkedFolders_ : linkedFiles_).emplace(node->GetID(), std::move(owned));
    if (linked) linked->push_back(node);
    // Pairing comes last, when the node is linked and owned by its container.
    PairRecycled(node, parent);
    return node;
}

CFileNode* QuickScanTree::LinkToParent(FileNodePtr& node, std::vector<CFileNode*>* linked) {
    CFileNode* parent = ChooseParent(linkedFolders_, node.get());
    // Returns with `node` untouched, so callers can try another way or park it.
    if (!parent) return nullptr;
    return Enter(std::move(node), parent, linked);
}

void QuickScanTree::PairRecycled(CFileNode* node, CFileNode* parent) {
    // Once more than kMaxPendingRecycled nodes are pending, pairing stops for the nodes that
    // follow.
    if (pendingRecycled_.size() > kMaxPendingRecycled || !IsInRecycleBin(parent)) return;
    CFileNode* partner = FindRecycleBinPartner(pendingRecycled_, node);
    if (!partner) return;
    // The two halves may arrive in either order; the info file is passed last in both cases.
    if (IsRecycleBinInfoFile(partner)) {
        RestoreRecycledFileName(device_, node, partner);
        if (IsFolder(node) && sink_) sink_->RefreshNode(node);
    } else {
        RestoreRecycledFileName(device_, partner, node);
        if (IsFolder(partner) && sink_) sink_->RefreshNode(partner);
    }
}

void QuickScanTree::LinkChildrenOf(CFileNode* folder, std::vector<CFileNode*>* linked) {
    LinkWaitingChildren(folder, waitingFolders_, waitingFiles_, [&](FileNodePtr child) -> CFileNode* {
        if (CFileNode* node = LinkToParent(child, linked)) return node;
        Park(std::move(child));
        return nullptr;
    });
}

void QuickScanTree::Park(FileNodePtr node) {
    const std::int64_t parentId = node->GetParentID();
    (IsFolder(node.get()) ? waitingFolders_ : waitingFiles_).emplace(parentId, std::move(node));
}

bool QuickScanTree::LinkThroughKeptAncestors(FileNodePtr& node, std::vector<CFileNode*>* linked) {
    // Walk up through present folders seen earlier until the root's
    // identifier; identifiers read from disk may loop, so a folder met twice
    // ends the walk as a failure.
    std::vector<CFileNode*> chain;
    std::set<const CFileNode*> seen;
    std::int64_t id = node->GetParentID();
    while (id != root_->GetID()) {
        auto it = keptFolders_.find(id);
        if (it == keptFolders_.end() || !seen.insert(it->second.get()).second) return false;
        // Inserting at the front turns the upward walk into a top-down list. For a node with
        // parent 30, where 30 lies in 20 and 20 in the root, the chain is 20, 30.
        chain.insert(chain.begin(), it->second.get());
        id = it->second->GetParentID();
    }
    for (CFileNode* kept : chain) {
        // The walk goes all the way to the root's identifier, so it may pass folders that an
        // earlier call has linked.
        if (HasKey(linkedFolders_, kept->GetID())) continue;
        // A copy is linked and the original stays in keptFolders_, where later walks can still
        // pass through it.
        FileNodePtr owned = kept->Clone();
        CFileNode* clone = LinkToParent(owned, linked);
        if (!clone) return false;  // cannot happen: the chain is linked top down
        if (IsFolder(clone)) LinkChildrenOf(clone, linked);
    }
    CFileNode* entered = LinkToParent(node, linked);
    if (!entered) return false;
    if (IsFolder(entered)) LinkChildrenOf(entered, linked);
    return true;
}

bool QuickScanTree::LinkToRecycleParent(FileNodePtr& node, std::vector<CFileNode*>* linked) {
    CFileNode* parent = ChooseParent(linkedFolders_, node.get());
    if (!parent || !IsInRecycleBin(parent)) {
        // Several folders may share the identifier and the usual choice may lie outside the bin,
        // so the first one inside it is taken instead.
        parent = nullptr;
        auto [first, last] = linkedFolders_.equal_range(node->GetParentID());
        for (auto it = first; it != last && !parent; ++it)
            if (IsInRecycleBin(it->second.get())) parent = it->second.get();
    }
    if (!parent) return false;
    CFileNode* raw = node.get();
    parent->AddChild(raw);
    // Held apart from linkedFiles_, where Enter puts the files it links.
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
    // Returning here frees a present file, as `owned` still holds it.
    if (!shown && !folder) return false;
    const bool exFatFile = recycled && !folder && owned->GetProperties() &&
                           owned->GetProperties()->GetFileSystemKind() == kPropertyKindExFat;
    if (exFatFile && LinkToRecycleParent(owned, linked)) return true;
    // From here on one of the maps takes the node.
    if (shown) {
        // A recycled exFAT file that found no parent in the bin skips the direct link and goes on
        // to the kept folders.
        CFileNode* entered = exFatFile ? nullptr : LinkToParent(owned, linked);
        if (entered && folder) LinkChildrenOf(entered, linked);
        // The walk runs only when the direct link failed; if it fails too, the node waits for its
        // parent.
        const bool done = entered || LinkThroughKeptAncestors(owned, linked);
        if (!done) Park(std::move(owned));
        return done;
    }
    const std::int64_t id = owned->GetID();
    // A present folder enters the tree only when something already waits for it and its path to
    // the root is known. Otherwise it is set aside until a shown node below it needs it.
    if ((HasKey(waitingFolders_, id) || HasKey(waitingFiles_, id)) && LinkThroughKeptAncestors(owned, linked))
        return true;
    keptFolders_.emplace(id, std::move(owned));
    return false;
}

bool QuickScanTree::Insert(FileNodePtr node, std::vector<CFileNode*>* linked) {
    return InsertCommon(std::move(node), linked, false);
}

bool QuickScanTree::InsertRecycled(FileNodePtr node, std::vector<CFileNode*>* linked) {
    return InsertCommon(std::move(node), linked, true);
}

void QuickScanTree::Finish(std::vector<CFileNode*>* linked) {
    // The linked folders are copies, so dropping the originals does not touch the tree.
    keptFolders_.clear();
    if (waitingFolders_.empty() && waitingFiles_.empty()) return;
    if (FileNodePtr lost = linker_.LinkByParentId(waitingFolders_, waitingFiles_, linked)) {
        if (root_) root_->AddChild(lost.get());
        // Only the lost folder needs a new owner; the nodes below it stay in the waiting maps,
        // which must therefore not be emptied here.
        lostFiles_ = std::move(lost);
    }
}
