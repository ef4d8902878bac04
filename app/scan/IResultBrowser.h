// What the scan driver needs of the result browser beyond the plain result
// sink: insertion that reports the accepted nodes, insertion of a tree with a
// per-node callback that may stop it, and the folder filter of a folder scan.
// The browser control implements it.
#pragma once

#include <vector>

#include "engine/scan/IDirectoryTree.h"

class CFileNode;
class IDIRBuildCallback;
class IRSData;

class IResultBrowser : public IDirectoryTree {
public:
    // Called after each inserted node of a deep insertion; false stops the walk.
    using NodeCallback = bool (*)(CFileNode* node, void* user);

    // As AddFileNodes, and returns in `accepted` the nodes it took. 1 when handled.
    virtual int AddFileNodesFiltered(const std::vector<CFileNode*>& nodes, std::vector<CFileNode*>& accepted,
                                     int flag) = 0;
    // As AddFileTree; with deep 1 walks the tree breadth-first, inserting each
    // node and then calling `callback`. 1 when handled.
    virtual int AddFileTreeWithCallback(CFileNode* root, NodeCallback callback, void* user, int deep) = 0;
    // Shows only results below this folder.
    virtual void AddFolderFilter(const char* folder) = 0;
    // A found file's marks changed (a check of its bytes settled its guessed
    // place, SettleByContent, on the user-interface thread): the browser
    // draws its row and the info pane anew. Any thread; it only compares the
    // node with those shown. The default does nothing.
    virtual void FileMarksChanged(CFileNode* node) { (void)node; }
    // Writes the found-file trees it shows into an open scan-result file
    // (export thread). False when it cannot; a browser that keeps no trees
    // saves nothing.
    virtual bool SaveScanResult(IRSData* file, IDIRBuildCallback* progress) { return false; }
    // Reads the found-file trees of a scan-result file into `out` without
    // showing them yet (import thread). False when it cannot.
    virtual bool LoadScanResult(IRSData* file, IDIRBuildCallback* progress, std::vector<CFileNode*>& out) {
        return false;
    }
};
