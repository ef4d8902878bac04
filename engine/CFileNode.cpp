/*
 * Links found-file nodes into a tree and takes them out again, using parent, first-child and
 * next-sibling pointers. Questions about the partition or file system climb the parent links to
 * the nearest file-system node. The links own nothing, so deleting one node leaves its children
 * allocated, and a whole tree has to go through DeleteFileNodeTree.
 */
#include "engine/CFileNode.h"

#include <vector>

#include "engine/IFileProperties.h"

CFileNode::~CFileNode() {
    parent_ = firstChild_ = nextSibling_ = nullptr;
}

FileNodePtr CFileNode::Clone() const {
    auto copy = std::make_unique<CFileNode>();
    copy->parentId_ = parentId_;
    copy->id_ = id_;
    copy->recordSector_ = recordSector_;
    copy->properties_ = properties_;  // one more reference
    return copy;
}

bool CFileNode::GetPartitionInfo(std::int64_t* startSector, std::int32_t* sectorsPerCluster) const {
    for (const CFileNode* n = parent_; n; n = n->parent_)
        if (n->IsFileSystemNode()) return n->GetPartitionInfo(startSector, sectorsPerCluster);
    if (startSector) *startSector = 0;
    if (sectorsPerCluster) *sectorsPerCluster = 0;
    return false;
}

FileSystemTypeCode CFileNode::GetFileSystemType() const {
    for (const CFileNode* n = parent_; n; n = n->parent_)
        if (n->IsFileSystemNode()) return n->GetFileSystemType();
    return FsType::kUnknown;
}

CFileNode* CFileNode::AddChild(CFileNode* child) {
    if (!child) return nullptr;
    child->parent_ = this;
    // Children added as A, B, C are listed as C, B, A. The child must not be linked elsewhere,
    // because its old sibling link is overwritten here.
    child->nextSibling_ = firstChild_;
    firstChild_ = child;
    return child;
}

bool CFileNode::RemoveChild(CFileNode* child) {
    if (!child) return false;
    // Points at the link itself rather than at a node, so the first child and later ones are
    // unlinked by the same assignment.
    CFileNode** link = &firstChild_;
    while (*link && *link != child) link = &(*link)->nextSibling_;
    if (!*link) return false;
    *link = child->nextSibling_;
    child->parent_ = nullptr;
    child->nextSibling_ = nullptr;
    return true;
}

bool CFileNode::IsFolderNode() const {
    return !properties_ || (properties_->GetAttributes() & kAttrFolder) != 0;
}

void DeleteFileNodeTree(CFileNode* root) {
    if (!root) return;
    // Breadth first with an explicit queue: saved trees can be thousands deep.
    std::vector<CFileNode*> queue{root};
    for (std::size_t i = 0; i < queue.size(); ++i)
        for (CFileNode* c = queue[i]->GetFirstChild(); c; c = c->GetNextSibling()) queue.push_back(c);
    // Deletion waits until the queue is complete, since filling it reads the links of the nodes.
    for (CFileNode* n : queue) delete n;
}
