// Detaches the files of size 0 from a found-file tree, and the folders left
// empty by that, so a rebuilt tree shows only files that hold data.
#pragma once

#include <vector>

class CFileNode;

// Walks the folders under the root breadth first; every file of size 0 and
// every folder left without children (climbing through ancestors emptied in
// turn; never the root) is removed from its parent and appended to `removed`.
// The removed nodes are not deleted: the caller owns them. 0 for a null root, else 1.
int RemoveEmptyFilesAndFolders(CFileNode* root, std::vector<CFileNode*>& removed);
