#include "engine/builder/RemoveEmptyEntries.h"

#include <deque>

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/builder/NodeMaps.h"

int RemoveEmptyFilesAndFolders(CFileNode* root, std::vector<CFileNode*>& removed) {
    if (!root) return 0;
    std::deque<CFileNode*> folders{root};
    while (!folders.empty()) {
        CFileNode* folder = folders.front();
        folders.pop_front();
        for (CFileNode* child = folder->GetFirstChild(); child;) {
            CFileNode* next = child->GetNextSibling();
            if (IsFolder(child)) {
                folders.push_back(child);
            } else if (child->GetProperties() && child->GetProperties()->GetFileSize() == 0) {
                folder->RemoveChild(child);
                removed.push_back(child);
            }
            child = next;
        }
        // Climb through the folders this leaves empty; the root stays.
        for (CFileNode* node = folder; node != root && !node->GetFirstChild();) {
            CFileNode* parent = node->GetParent();
            if (!parent) break;
            parent->RemoveChild(node);
            removed.push_back(node);
            node = parent;
        }
    }
    return 1;
}
