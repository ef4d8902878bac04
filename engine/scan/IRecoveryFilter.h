// The file-type filter of a scan: the tree builder asks it for every found
// node and drops those it refuses. The scan driver builds it from the file
// categories the user chose.
#pragma once

class CFileNode;

class IRecoveryFilter {
public:
    virtual ~IRecoveryFilter() = default;

    // 0 for a null node; 1 without chosen categories, for a node without
    // properties or a folder; otherwise 1 when the node's type is among the
    // chosen categories, else 0.
    virtual int Match(CFileNode* node) = 0;
};
