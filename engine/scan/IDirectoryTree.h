// The sink that receives the found-file trees of a scan: the scan driver's
// counting wrapper and the result browser implement it. The sink keeps the
// nodes it is given by pointer and never deletes them; the tree builder that
// made them keeps them alive while the sink may show them.
#pragma once

#include <vector>

class CFileNode;

class IDirectoryTree {
public:
    virtual ~IDirectoryTree() = default;

    // The caption of the result root (the scanned target's display name).
    virtual void SetRootCaption(const char* caption) = 0;
    // Newly linked nodes, parents before children: flag 0 while the scan
    // runs, 1 for the last batch of a quick scan.
    virtual void AddFileNodes(const std::vector<CFileNode*>& nodes, int flag) = 0;
    // A file-system root: flag 0 announces a tree that fills live, 1 hands a
    // finished tree of a deep scan.
    virtual void AddFileTree(CFileNode* root, int flag) = 0;
    // Called before a tree announced earlier is deleted.
    virtual void RemoveFileTree(CFileNode* root) = 0;
    virtual void SetBusy(int busy) = 0;
    // Once per accepted node (the counting sink counts files and sizes).
    virtual void CountFile(CFileNode* node) = 0;
    // A shown node whose name changed (a renamed recycle-bin entry).
    virtual void RefreshNode(CFileNode* node) = 0;
};
