// Helpers shared by the found-node trees: node maps keyed by identifier, the
// folder and deleted tests, and the choice of a parent among folders that
// share an identifier.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "engine/CFileNode.h"

// Several nodes may share a key; entries of one key keep insertion order.
// The map owns its nodes: a node leaves it only by being moved out.
using NodeMap = std::multimap<std::int64_t, FileNodePtr>;

// Folder: attribute 0x10. Deleted: state bit 0x1. A node without properties
// is neither.
bool IsFolder(const CFileNode* node);
bool IsDeleted(const CFileNode* node);
// The node's name, "" without properties or name.
const char* NodeName(const CFileNode* node);

// The parent for a node among the linked folders with its parent identifier:
// when several share it, the first (in insertion order) created no later than
// the node; otherwise the first. Null when none has the identifier.
CFileNode* ChooseParent(const NodeMap& linkedFolders, const CFileNode* node);

// Takes every entry with the key out of the map, in order.
std::vector<FileNodePtr> ExtractKey(NodeMap& map, std::int64_t key);
bool HasKey(const NodeMap& map, std::int64_t key);

// Links the waiting children of a folder that was just linked: its waiting
// folders (each followed by its waiting descendants, breadth first), then its
// waiting files. `link` takes one node and links it under its parent (or
// parks it again); it answers the linked node, or null when it parked it.
template <typename LinkFn>
void LinkWaitingChildren(CFileNode* folder, NodeMap& waitingFolders, NodeMap& waitingFiles, LinkFn&& link) {
    // Each node leaves the waiting maps before it is linked, so a chain of
    // identifiers that loops back on itself still ends.
    for (FileNodePtr& child : ExtractKey(waitingFolders, folder->GetID())) {
        CFileNode* first = link(std::move(child));
        if (!first) continue;
        std::deque<CFileNode*> queue{first};
        while (!queue.empty()) {
            CFileNode* reached = queue.front();
            queue.pop_front();
            for (FileNodePtr& sub : ExtractKey(waitingFolders, reached->GetID()))
                if (CFileNode* linkedSub = link(std::move(sub))) queue.push_back(linkedSub);
            for (FileNodePtr& file : ExtractKey(waitingFiles, reached->GetID())) link(std::move(file));
        }
    }
    for (FileNodePtr& file : ExtractKey(waitingFiles, folder->GetID())) link(std::move(file));
}
