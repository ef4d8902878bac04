/*
 * Builds the tree of one file system from nodes that arrive in no fixed order. Insert links a node
 * when a folder with its parent identifier is already linked, and then pulls in the nodes that
 * waited for it; otherwise the node is parked under its parent identifier. SetRoot instead takes
 * over a finished tree and filters it. Carved nodes go to a nested tree of the same class, which
 * AttachCarvedTree hangs below the root. The containers own the nodes, while the parent and child
 * links are plain pointers, so a node must be unlinked before it is freed.
 */
#include "engine/builder/PartitionTree.h"

#include <deque>
#include <unordered_set>
#include <vector>

#include "engine/CFileNode.h"
#include "engine/builder/NodeMaps.h"
#include "engine/IFileProperties.h"
#include "engine/PropertyKinds.h"
#include "engine/scan/IRecoveryFilter.h"

AddNodeResult PartitionTree::Init(FileSystemTypeCode type, FileNodePtr root) {
    if (type == FsType::kUnknown || !root || !root->IsFileSystemNode()) return AddNodeResult::Refused(std::move(root));
    type_ = type;
    root_ = root.get();
    linker_.SetFileSystemType(type);
    linkedFolders_.emplace(root_->GetID(), std::move(root));
    return AddNodeResult::Taken();
}

CFileNode* PartitionTree::Link(FileNodePtr& owned, std::vector<CFileNode*>* linked) {
    cursorMap_ = nullptr;  // the maps change: a walk seeks again
    CFileNode* node = owned.get();
    CFileNode* parent = ChooseParent(linkedFolders_, node);
    // `owned` is still untouched here, so the caller can park the node.
    if (!parent) return nullptr;
    // A deleted parent passes its state on. Waiting children are linked only after their folder,
    // so the mark travels down a whole chain.
    if (IsDeleted(parent) && node->GetProperties())
        node->GetProperties()->SetState(node->GetProperties()->GetState() | kStateDeleted);
    parent->AddChild(node);
    if (IsFolder(node)) linkedFolders_.emplace(node->GetID(), std::move(owned));
    else linkedFiles_.push_back(std::move(owned));
    if (linked) linked->push_back(node);
    return node;
}

void PartitionTree::Park(FileNodePtr node) {
    cursorMap_ = nullptr;
    const std::int64_t parentId = node->GetParentID();
    (IsFolder(node.get()) ? waitingFolders_ : waitingFiles_).emplace(parentId, std::move(node));
}

bool PartitionTree::Insert(FileNodePtr owned, std::vector<CFileNode*>* linked) {
    if (!owned) return false;
    // Testing first keeps the parked node out of Link, and means that Link below does find a
    // parent.
    if (!HasKey(linkedFolders_, owned->GetParentID())) {
        Park(std::move(owned));
        return false;
    }
    if (owned->GetParent()) {
        // Already linked: the tree that linked it holds it.
        (void)owned.release();
        return true;
    }
    CFileNode* node = Link(owned, linked);  // a folder with the parent's identifier is linked
    // Only a folder can have nodes waiting for its identifier; linking it may release whole
    // branches.
    if (node && IsFolder(node))
        LinkWaitingChildren(node, waitingFolders_, waitingFiles_, [&](FileNodePtr child) -> CFileNode* {
            if (CFileNode* entered = Link(child, linked)) return entered;
            Park(std::move(child));
            return nullptr;
        });
    return node != nullptr;
}

void PartitionTree::SetRoot(FileNodeTreePtr tree, IRecoveryFilter* filter) {
    // The clear below would leave the cursor's iterator dangling.
    cursorMap_ = nullptr;
    linkedFolders_.clear();
    // From here on the nodes are owned one by one: each must end up in a container or be freed
    // below.
    root_ = tree.release();
    CFileNode* root = root_;
    if (!root) return;
    if (type_ == FsType::kExFat) {
        // The whole subtree is kept; only the root is walked.
        for (CFileNode* c = root->GetFirstChild(); c; c = c->GetNextSibling()) {
            std::deque<CFileNode*> below{c};
            while (!below.empty()) {
                CFileNode* node = below.front();
                below.pop_front();
                // NodeCount and NodeAt leave this list out, so of the adopted tree they show the
                // root alone.
                adopted_.emplace_back(node);
                for (CFileNode* g = node->GetFirstChild(); g; g = g->GetNextSibling()) below.push_back(g);
            }
        }
        linkedFolders_.emplace(root->GetID(), FileNodePtr(root));
        return;
    }
    std::vector<CFileNode*> kept;               // breadth first: parents before children
    std::unordered_set<CFileNode*> lostChildren;  // folders the filter took something from
    std::deque<CFileNode*> queue{root};
    while (!queue.empty()) {
        CFileNode* node = queue.front();
        queue.pop_front();
        // The root is kept without asking the filter, and a null filter keeps everything.
        if (node == root || !filter || filter->Match(node)) {
            kept.push_back(node);
            for (CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) queue.push_back(c);
            continue;
        }
        if (CFileNode* parent = node->GetParent()) {
            // Unlinked before it is freed, so the parent keeps no pointer to it. Its children were
            // never queued, so the walk does not meet them afterwards.
            parent->RemoveChild(node);
            lostChildren.insert(parent);
        }
        FileNodeTreePtr refused(node);  // a refused node takes its own subtree with it
    }
    // A folder left empty by the filter goes too (children first, so a folder
    // of such folders follows them); a folder that was empty on the volume stays.
    std::unordered_set<CFileNode*> emptied;
    // Take root > A > B > f with f refused. B has lost a child and is empty, so it is detached and
    // A is marked as having lost one; A comes later in this reversed order, is now empty too, and
    // goes as well.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        CFileNode* node = *it;
        if (node == root || node->GetFirstChild() || !lostChildren.count(node)) continue;
        if (CFileNode* parent = node->GetParent()) {
            parent->RemoveChild(node);
            lostChildren.insert(parent);
        }
        emptied.insert(node);
    }
    for (CFileNode* node : kept) {
        if (emptied.count(node)) {
            FileNodeTreePtr dropped(node);  // it has no children left
        } else {
            // Folders and the root are stored here too, not in linkedFolders_, so NodeAt walks the
            // adopted tree breadth first.
            linkedFiles_.emplace_back(node);
        }
    }
}

AddNodeResult PartitionTree::AddCarvedNode(FileNodePtr node) {
    if (!node || !node->GetProperties() || node->GetProperties()->GetFileSystemKind() != kPropertyKindRaw)
        return AddNodeResult::Refused(std::move(node));
    if (!carved_) carved_ = std::make_unique<PartitionTree>();
    if (node->IsFileSystemNode()) {
        if (carved_->GetRoot()) return AddNodeResult::Refused(std::move(node));  // one root per subtree
        return carved_->Init(FsType::kRaw, std::move(node));
    }
    // The result is not needed: linked or parked, the subtree now holds the node.
    carved_->Insert(std::move(node), nullptr);
    return AddNodeResult::Taken();
}

bool PartitionTree::DropEmptyCarvedFolders(CFileNode* carvedRoot) {
    if (!carvedRoot) return false;
    for (CFileNode* c = carvedRoot->GetFirstChild(); c;) {
        // Read before the removal, which takes `c` out of the sibling chain.
        CFileNode* next = c->GetNextSibling();
        if (IsFolder(c) && !c->GetFirstChild()) carvedRoot->RemoveChild(c);  // detached; the subtree still owns it
        c = next;
    }
    return carvedRoot->GetFirstChild() != nullptr;
}

bool PartitionTree::AttachCarvedTree() {
    if (!carved_ || !carved_->GetRoot() || !root_) return false;
    CFileNode* carvedRoot = carved_->GetRoot();
    if (!DropEmptyCarvedFolders(carvedRoot)) return false;
    // The test keeps a repeated call from adding the subtree a second time.
    if (!carvedRoot->GetParent()) root_->AddChild(carvedRoot);
    return true;
}

void PartitionTree::PlaceLostNodes() {
    if (type_ == FsType::kRaw) return;
    // Nodes gathered by an earlier call have a parent and are left alone.
    if (FileNodePtr lost = linker_.LinkByParentId(waitingFolders_, waitingFiles_, nullptr)) {
        if (root_) root_->AddChild(lost.get());
        // Moving the pointer leaves the node at its address, so the link made from the root stays
        // valid.
        lostFolders_.push_back(std::move(lost));
    }
}

// Counts what NodeAt can reach; the lost folders, the carved subtree and the adopted exFAT nodes
// are not in it.
std::int64_t PartitionTree::NodeCount() const {
    return static_cast<std::int64_t>(linkedFolders_.size() + waitingFolders_.size() + linkedFiles_.size() +
                                     waitingFiles_.size());
}

CFileNode* PartitionTree::NodeAt(std::int64_t index) {
    if (index < 0) return nullptr;
    // A walk 0, 1, 2, ... moves the cursor by one; any other order seeks.
    auto fromMap = [&](NodeMap& map, std::size_t i) -> CFileNode* {
        // A map iterator can only step, so a seek costs `i` steps. Link, Park and SetRoot clear
        // cursorMap_, because a changed map may hold another node at the remembered index.
        if (i == 0 || cursorMap_ != &map || cursorIndex_ + 1 != i) {
            mapCursor_ = std::next(map.begin(), static_cast<std::ptrdiff_t>(i));
        } else {
            ++mapCursor_;
        }
        cursorMap_ = &map;
        cursorIndex_ = i;
        return mapCursor_->second.get();
    };
    auto i = static_cast<std::uint64_t>(index);
    // With 3 linked folders, 2 waiting folders and 4 linked files, index 6 becomes 3, then 1, and
    // gives the second linked file.
    if (i < linkedFolders_.size()) return fromMap(linkedFolders_, i);
    i -= linkedFolders_.size();
    if (i < waitingFolders_.size()) return fromMap(waitingFolders_, i);
    i -= waitingFolders_.size();
    if (i < linkedFiles_.size()) return linkedFiles_[i].get();
    i -= linkedFiles_.size();
    if (i < waitingFiles_.size()) return fromMap(waitingFiles_, i);
    return nullptr;
}

FileSystemTypeCode PartitionTree::NodeFileSystemType(const CFileNode* node) {
    if (!node || !node->GetProperties()) return FsType::kUnknown;
    switch (node->GetProperties()->GetFileSystemKind()) {
        case kPropertyKindNtfs: return FsType::kNtfs;
        // The kind does not tell the FAT variants apart, so one code stands for them; exFAT has a
        // kind of its own and falls to the default.
        case kPropertyKindFat: return FsType::kFat32;
        case kPropertyKindExt: return FsType::kExt2;
        case kPropertyKindRaw: return FsType::kRaw;
        default: return FsType::kUnknown;
    }
}
