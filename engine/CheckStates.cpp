// Check states passed up and down the found-file tree, and the statistics
// that follow them. Every walk is iterative: loaded trees can be very deep.
#include <vector>

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/WrapArith.h"

void AccumulateNodeStatistics(CFileNode* node, StatisticsWalk& walk) {
    IFileProperties* p = node->GetProperties();
    // Folders, and nodes without properties, count nothing.
    if (p && !(p->GetAttributes() & kAttrFolder)) {
        FileTreeStatistics& s = walk.stats;
        const bool checked = node->GetCheckState() == kChecked;
        const std::uint16_t attributes = p->GetAttributes();
        const std::int64_t size = p->GetFileSize();
        s.fileCount = WrapAdd(s.fileCount, 1);
        s.totalSize = WrapAdd(s.totalSize, size);
        if (checked) {
            s.checkedFileCount = WrapAdd(s.checkedFileCount, 1);
            s.checkedSize = WrapAdd(s.checkedSize, size);
        }
        if (attributes & kAttrCompressed) {
            s.compressedCount = WrapAdd(s.compressedCount, 1);
            if (checked) s.checkedCompressedCount = WrapAdd(s.checkedCompressedCount, 1);
        }
        if (attributes & kAttrCounted4000) {
            s.count4000 = WrapAdd(s.count4000, 1);
            if (checked) s.checkedCount4000 = WrapAdd(s.checkedCount4000, 1);
        }
    }
    // Comes after the counting so that the checked counters describe the old state, which
    // AdjustStatistics needs to work out the difference.
    if (walk.apply) node->SetCheckState(walk.state);
}

void CollectSubtreeStatistics(CFileNode* node, StatisticsWalk& walk) {
    if (!node) return;
    // Each node is counted before it changes, so its own old state counts.
    std::vector<CFileNode*> queue{node};
    // Walks by index because push_back may reallocate the vector and would invalidate iterators.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        CFileNode* n = queue[i];
        AccumulateNodeStatistics(n, walk);
        for (CFileNode* c = n->GetFirstChild(); c; c = c->GetNextSibling()) queue.push_back(c);
    }
}

// Overwrites out rather than adding to it; a null node gives all zeros.
int ComputeSubtreeStatistics(CFileNode* node, FileTreeStatistics& out, int apply, std::uint8_t state) {
    StatisticsWalk walk;
    walk.apply = apply;
    walk.state = state;
    CollectSubtreeStatistics(node, walk);
    CopyFileTreeStatistics(out, walk.stats);
    return 1;
}

// One checked and one unchecked child give kPartlyChecked, as does a single partly checked child.
// A folder without children is kUnchecked, which is why hasChildren guards the untouched `all`.
std::uint8_t DeriveCheckStateFromChildren(const CFileNode* folder) {
    bool any = false;
    bool all = true;
    bool hasChildren = false;
    for (const CFileNode* c = folder->GetFirstChild(); c; c = c->GetNextSibling()) {
        hasChildren = true;
        const std::uint8_t s = c->GetCheckState();
        if (s == kChecked || s == kPartlyChecked) any = true;
        if (s != kChecked) all = false;
    }
    if (hasChildren && all) return kChecked;
    return any ? kPartlyChecked : kUnchecked;
}

// Expects the states below to be final already. Going upwards lets each ancestor read the state
// just set on the one beneath it, and file-system nodes on the way take the same counter
// difference.
int UpdateAncestorCheckState(CFileNode* node, const StatisticsWalk& walk, bool adding) {
    for (CFileNode* a = node ? node->GetParent() : nullptr; a; a = a->GetParent()) {
        a->SetCheckState(DeriveCheckStateFromChildren(a));
        if (auto* fs = dynamic_cast<CFileSystemNode*>(a)) fs->AdjustStatistics(walk, adding);
    }
    return 1;
}

// Files keep their state and only folders are derived. For A holding B holding C, the list is A,
// B, C and is worked as C, B, A, so each folder sees finished children. An empty folder ends up
// unchecked even if it was checked before.
int RecomputeCheckStates(CFileNode* node) {
    if (!node) return 0;
    if (!node->IsFolderNode()) return 1;
    // Folders in breadth-first order; taken backwards, every folder comes
    // after all the folders below it, as a depth-first pass would have it.
    std::vector<CFileNode*> folders{node};
    for (std::size_t i = 0; i < folders.size(); ++i)
        for (CFileNode* c = folders[i]->GetFirstChild(); c; c = c->GetNextSibling())
            if (c->IsFolderNode()) folders.push_back(c);
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        (*it)->SetCheckState(DeriveCheckStateFromChildren(*it));
    return 1;
}

int ToggleCheck(CFileNode* node, int onlyThisNode) {
    if (!node) return 1;
    // A partly checked node becomes checked, so a second toggle is needed to clear it.
    const std::uint8_t newState = node->GetCheckState() == kChecked ? kUnchecked : kChecked;
    const bool adding = newState == kChecked;
    // Here neither descendants, ancestors nor counters follow; RefreshCheckStates can bring
    // folders and counters back in line.
    if (onlyThisNode) {
        node->SetCheckState(newState);
        return 1;
    }
    StatisticsWalk walk;
    walk.apply = 1;
    walk.state = newState;
    CollectSubtreeStatistics(node, walk);
    // The ancestor walk starts at the parent, so a toggled file-system node must adjust its own
    // counters here.
    if (auto* fs = dynamic_cast<CFileSystemNode*>(node)) fs->AdjustStatistics(walk, adding);
    UpdateAncestorCheckState(node, walk, adding);
    return 1;
}
