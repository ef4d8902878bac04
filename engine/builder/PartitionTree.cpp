#include "engine/builder/PartitionTree.h"

#include <deque>

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/PropertyKinds.h"
#include "engine/scan/IRecoveryFilter.h"

PartitionTree::~PartitionTree() {
    for (NodeMap* map : {&linkedFolders_, &waitingFolders_, &waitingFiles_}) DeleteAll(*map);
    for (CFileNode* node : linkedFiles_) delete node;
    // The carved subtree's root may hang under this root: its nodes go with it.
}

AddNodeResult PartitionTree::Init(std::int32_t type, FileNodePtr root) {
    if (type == kFsUnknown || !root || !root->IsFileSystemNode()) return AddNodeResult::Refused(std::move(root));
    type_ = type;
    root_ = root.release();
    linker_.SetFileSystemType(type);
    linkedFolders_.emplace(root_->GetID(), root_);
    return AddNodeResult::Taken();
}

bool PartitionTree::Link(CFileNode* node, std::vector<CFileNode*>* linked) {
    cursorMap_ = nullptr;  // the maps change: a walk seeks again
    CFileNode* parent = ChooseParent(linkedFolders_, node);
    if (!parent) return false;
    if (IsDeleted(parent) && node->GetProperties())
        node->GetProperties()->SetState(node->GetProperties()->GetState() | kStateDeleted);
    parent->AddChild(node);
    if (IsFolder(node)) linkedFolders_.emplace(node->GetID(), node);
    else linkedFiles_.push_back(node);
    if (linked) linked->push_back(node);
    return true;
}

void PartitionTree::Park(CFileNode* node) {
    cursorMap_ = nullptr;
    (IsFolder(node) ? waitingFolders_ : waitingFiles_).emplace(node->GetParentID(), node);
}

bool PartitionTree::Insert(FileNodePtr owned, std::vector<CFileNode*>* linked) {
    if (!owned) return false;
    CFileNode* node = owned.release();  // from here on one of the maps holds it
    if (!HasKey(linkedFolders_, node->GetParentID())) {
        Park(node);
        return false;
    }
    if (node->GetParent()) return true;  // already linked: the tree that linked it holds it
    Link(node, linked);
    if (IsFolder(node))
        LinkWaitingChildren(node, waitingFolders_, waitingFiles_, [&](CFileNode* child) {
            if (Link(child, linked)) return true;
            Park(child);
            return false;
        });
    return true;
}

void PartitionTree::SetRoot(FileNodeTreePtr tree, IRecoveryFilter* filter) {
    cursorMap_ = nullptr;
    DeleteAll(linkedFolders_);
    root_ = tree.release();
    CFileNode* root = root_;
    if (!root) return;
    if (type_ == kFsExFat) {
        linkedFolders_.emplace(root->GetID(), root);
        return;
    }
    std::deque<CFileNode*> queue{root};
    while (!queue.empty()) {
        CFileNode* node = queue.front();
        queue.pop_front();
        if (node == root || !filter || filter->Match(node)) {
            linkedFiles_.push_back(node);
            for (CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) queue.push_back(c);
            continue;
        }
        if (CFileNode* parent = node->GetParent()) parent->RemoveChild(node);
        FileNodeTreePtr refused(node);  // a refused node takes its own subtree with it
    }
}

AddNodeResult PartitionTree::AddCarvedNode(FileNodePtr node) {
    if (!node || !node->GetProperties() || node->GetProperties()->GetFileSystemKind() != kPropertyKindRaw)
        return AddNodeResult::Refused(std::move(node));
    if (!carved_) carved_ = std::make_unique<PartitionTree>();
    if (node->IsFileSystemNode()) {
        if (carved_->GetRoot()) return AddNodeResult::Refused(std::move(node));  // one root per subtree
        return carved_->Init(kFsRaw, std::move(node));
    }
    carved_->Insert(std::move(node), nullptr);
    return AddNodeResult::Taken();
}

bool PartitionTree::AttachCarvedTree() {
    if (!carved_ || !carved_->GetRoot() || !root_) return false;
    CFileNode* carvedRoot = carved_->GetRoot();
    for (CFileNode* c = carvedRoot->GetFirstChild(); c;) {
        CFileNode* next = c->GetNextSibling();
        if (!c->GetFirstChild()) carvedRoot->RemoveChild(c);  // detached; the subtree still owns it
        c = next;
    }
    if (!carvedRoot->GetParent()) root_->AddChild(carvedRoot);
    return true;
}

void PartitionTree::PlaceLostNodes() {
    if (type_ == kFsRaw) return;
    // Nodes gathered by an earlier call have a parent and are left alone.
    if (FileNodePtr lost = linker_.LinkByParentId(waitingFolders_, waitingFiles_, nullptr)) {
        if (root_) root_->AddChild(lost.get());
        lostFolders_.push_back(std::move(lost));
    }
}

std::int64_t PartitionTree::NodeCount() const {
    return static_cast<std::int64_t>(linkedFolders_.size() + waitingFolders_.size() + linkedFiles_.size() +
                                     waitingFiles_.size());
}

CFileNode* PartitionTree::NodeAt(std::int64_t index) {
    if (index < 0) return nullptr;
    // A walk 0, 1, 2, ... moves the cursor by one; any other order seeks.
    auto fromMap = [&](NodeMap& map, std::size_t i) -> CFileNode* {
        if (i == 0 || cursorMap_ != &map || cursorIndex_ + 1 != i) {
            mapCursor_ = std::next(map.begin(), static_cast<std::ptrdiff_t>(i));
        } else {
            ++mapCursor_;
        }
        cursorMap_ = &map;
        cursorIndex_ = i;
        return mapCursor_->second;
    };
    auto i = static_cast<std::uint64_t>(index);
    if (i < linkedFolders_.size()) return fromMap(linkedFolders_, i);
    i -= linkedFolders_.size();
    if (i < waitingFolders_.size()) return fromMap(waitingFolders_, i);
    i -= waitingFolders_.size();
    if (i < linkedFiles_.size()) return linkedFiles_[i];
    i -= linkedFiles_.size();
    if (i < waitingFiles_.size()) return fromMap(waitingFiles_, i);
    return nullptr;
}

std::int32_t PartitionTree::NodeFileSystemType(const CFileNode* node) {
    if (!node || !node->GetProperties()) return kFsUnknown;
    switch (node->GetProperties()->GetFileSystemKind()) {
        case 0: return kFsNtfs;
        case 1: return kFsFat32;
        case 2: return kFsExt2;
        case 3: return kFsRaw;
        default: return kFsUnknown;
    }
}
