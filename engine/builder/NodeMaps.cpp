/*
 * Reads nodes that may lack properties, and looks nodes up by identifier in maps that allow
 * duplicates, so the trees share one way to pick a parent and to take waiting nodes out.
 */
#include "engine/builder/NodeMaps.h"

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"

bool IsFolder(const CFileNode* node) {
    return node && node->GetProperties() && (node->GetProperties()->GetAttributes() & kAttrFolder) != 0;
}

bool IsDeleted(const CFileNode* node) {
    return node && node->GetProperties() && (node->GetProperties()->GetState() & kStateDeleted) != 0;
}

const char* NodeName(const CFileNode* node) {
    if (!node || !node->GetProperties()) return "";
    const char* name = node->GetProperties()->GetName();
    return name ? name : "";
}

namespace {
std::uint64_t CreationTime(const CFileNode* node) {
    return node && node->GetProperties() ? node->GetProperties()->GetTime1() : 0;
}
}  // namespace

CFileNode* ChooseParent(const NodeMap& linkedFolders, const CFileNode* node) {
    auto [first, last] = linkedFolders.equal_range(node->GetParentID());
    if (first == last) return nullptr;
    if (std::next(first) != last) {
        const std::uint64_t created = CreationTime(node);
        // With folders created at 50 and 20 and a node at 30, the second is chosen. A folder
        // without properties counts as time 0 and so qualifies for every node.
        for (auto it = first; it != last; ++it)
            if (CreationTime(it->second.get()) <= created) return it->second.get();
    }
    return first->second.get();
}

std::vector<FileNodePtr> ExtractKey(NodeMap& map, std::int64_t key) {
    std::vector<FileNodePtr> out;
    auto [first, last] = map.equal_range(key);
    for (auto it = first; it != last; ++it) out.push_back(std::move(it->second));
    // The entries hold emptied pointers by now and must go before the map is used again.
    map.erase(first, last);
    return out;
}

bool HasKey(const NodeMap& map, std::int64_t key) { return map.find(key) != map.end(); }
