/*
 * Prunes a found-file tree in one breadth-first pass, detaching empty files and then the folders
 * this empties, from the bottom up. Detached nodes move into the caller's vector.
 */
#include "engine/builder/RemoveEmptyEntries.h"

#include <deque>

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/builder/NodeMaps.h"

bool RemoveEmptyFilesAndFolders(CFileNode* root, std::vector<FileNodePtr>& removed) {
    if (!root) return false;
    std::deque<CFileNode*> folders{root};
    while (!folders.empty()) {
        CFileNode* folder = folders.front();
        folders.pop_front();
        for (CFileNode* child = folder->GetFirstChild(); child;) {
            // Taken before the child can be detached, since removal may change its sibling link.
            CFileNode* next = child->GetNextSibling();
            if (IsFolder(child)) {
                folders.push_back(child);
            } else if (child->GetProperties() && child->GetProperties()->GetFileSize() == 0) {
                folder->RemoveChild(child);
                removed.emplace_back(child);
            }
            child = next;
        }
        // Climb through the folders this leaves empty; the root stays.
        for (CFileNode* node = folder; node != root && !node->GetFirstChild();) {
            // With root/A/B holding one empty file, B goes, then A. A folder still queued keeps
            // its parent non-empty, so the climb cannot remove a folder yet to be visited.
            CFileNode* parent = node->GetParent();
            if (!parent) break;
            parent->RemoveChild(node);
            removed.emplace_back(node);
            node = parent;
        }
    }
    return true;
}
