// Detaches the files of size 0 from a found-file tree, and the folders left
// empty by that, so a rebuilt tree shows only files that hold data.
#pragma once

#include <vector>

#include "engine/CFileNode.h"

// Walks the folders under the root breadth first; every file of size 0 and
// every folder left without children (climbing through ancestors emptied in
// turn; never the root) is removed from its parent and handed to the caller
// in `removed`. False for a null root.
bool RemoveEmptyFilesAndFolders(CFileNode* root, std::vector<FileNodePtr>& removed);
