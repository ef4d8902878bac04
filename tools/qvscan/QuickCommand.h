// qvscan quick: the quick scan of one disk or partition, every found node
// listed with its path, size, state and times. The search is the one the
// engine's quick-search registry holds for the target's file system, so a
// file system only has to register its quick search to be listed here.
#pragma once

#include "engine/builder/NullTreeBuilder.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CFileNode;

namespace qvscan {

// Keeps every root and node a search reports, present files included (the
// program's own builder drops those), and hangs each node under its parent
// folder, or under the root when the parent is unknown.
class ListingTreeBuilder : public NullTreeBuilder {
public:
    ListingTreeBuilder() = default;
    ~ListingTreeBuilder() override;
    ListingTreeBuilder(const ListingTreeBuilder&) = delete;
    ListingTreeBuilder& operator=(const ListingTreeBuilder&) = delete;

    AddNodeResult AddRootNode(FileNodePtr root) override;
    AddNodeResult AddNode(FileNodePtr node, TreeKind kind, int* error) override;
    // Links the nodes into the root's tree.
    void BuildTree() override;
    std::int64_t GetFileCount() override { return static_cast<std::int64_t>(m_nodes.size()); }
    CFileNode* FindPartitionRoot(CSearchedPartitionInfo*) override { return GetRoot(); }

    CFileNode* GetRoot() const { return m_roots.empty() ? nullptr : m_roots.front(); }
    // After BuildTree: every node in found order with its path from the root.
    const std::vector<std::pair<CFileNode*, std::string>>& Listing() const { return m_listing; }

private:
    std::vector<CFileNode*> m_roots;
    std::vector<CFileNode*> m_nodes;
    std::vector<FileNodePtr> m_owned;  // every root and node, each on its own
    std::vector<std::pair<CFileNode*, std::string>> m_listing;
    bool m_linked = false;
};

}  // namespace qvscan
