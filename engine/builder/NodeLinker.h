// Gathers the nodes whose parent never turned up at the end of a scan: the
// waiting nodes are linked among themselves where their parent identifiers
// allow it, and the rest go into a "LostFiles" folder.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/builder/NodeMaps.h"
#include "storage/volumes/FileSystemTypes.h"

class IFileProperties;

class NodeLinker {
public:
    void SetFileSystemType(FileSystemTypeCode type) { type_ = type; }
    FileSystemTypeCode GetFileSystemType() const { return type_; }

    // Links the waiting nodes (maps by parent identifier, borrowed; the nodes
    // stay in them and stay owned by the tree) and returns the new lost-files
    // folder, or null when nothing was left over or no folder can be made for
    // the type. With a vector, every node newly linked is appended, parents
    // before their children.
    FileNodePtr LinkByParentId(NodeMap& waitingFolders, NodeMap& waitingFiles, std::vector<CFileNode*>* linked);

    // A new folder node "LostFiles" of this type, or null.
    FileNodePtr CreateLostFilesFolder() const;
    // New folder properties of this type (FAT 0-2, NTFS 3, carved 6, exFAT 7), or null.
    FilePropertiesRef CreateFolderProperties(const char* name) const;

private:
    FileSystemTypeCode type_ = FsType::kUnknown;
};
