// Nodes of the found-file tree. A CFileNode is one found file or folder and
// holds a reference to its IFileProperties; a CFileSystemNode roots the tree
// of one scanned file system and keeps its geometry, type, label and the
// statistics of its subtree. Nodes do not own their children: a found node
// is handed from owner to owner as a FileNodePtr, and a whole tree is owned
// through a FileNodeTreePtr.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/FileSystemTypes.h"
#include "engine/FileTreeStatistics.h"
#include "engine/IFileProperties.h"

class IRSData;

// What a search keeps about the record a node came from; each search derives
// its own kind. A node only points at it: never owned, copied or saved.
class NodeRecordItem {
protected:
    NodeRecordItem() = default;
    ~NodeRecordItem() = default;
};

// Check states.
enum CheckState : std::uint8_t { kUnchecked = 0, kPartlyChecked = 1, kChecked = 2 };

class CFileNode;
// Owns one node (not its children).
using FileNodePtr = std::unique_ptr<CFileNode>;

class CFileNode {
public:
    CFileNode() = default;
    CFileNode(const CFileNode&) = delete;
    CFileNode& operator=(const CFileNode&) = delete;
    // Clears the links (not the children); the properties reference goes with the node.
    virtual ~CFileNode();

    static FileNodePtr Create() { return std::make_unique<CFileNode>(); }

    // A new unlinked node with the same IDs and record sector, sharing the
    // properties (one more reference); checked.
    virtual FileNodePtr Clone() const;
    virtual bool IsFileSystemNode() const { return false; }
    // Geometry of the nearest file-system node above; zeros and false without one.
    virtual bool GetPartitionInfo(std::int64_t* startSector, std::int32_t* sectorsPerCluster) const;
    // Type of the nearest file-system node at or above this one; unknown without one.
    virtual FileSystemTypeCode GetFileSystemType() const;
    // A plain node has no saved record.
    virtual int Save(IRSData&) const { return 0; }
    virtual int Load(IRSData&) { return 0; }

    // Links the child as the new first child (prepends) and returns it.
    CFileNode* AddChild(CFileNode* child);
    // Unlinks a direct child; false when it is not a child of this node.
    bool RemoveChild(CFileNode* child);
    CFileNode* GetParent() const { return parent_; }
    CFileNode* GetFirstChild() const { return firstChild_; }
    CFileNode* GetNextSibling() const { return nextSibling_; }

    IFileProperties* GetProperties() const { return properties_.get(); }
    // One more reference to the properties, for another node to share them.
    FilePropertiesRef SharedProperties() const { return properties_; }
    // Holds the reference; the earlier properties are released.
    void SetProperties(FilePropertiesRef properties) { properties_ = std::move(properties); }
    NodeRecordItem* GetRecordItem() const { return recordItem_; }
    void SetRecordItem(NodeRecordItem* item) { recordItem_ = item; }
    std::int64_t GetParentID() const { return parentId_; }
    void SetParentID(std::int64_t id) { parentId_ = id; }
    std::int64_t GetID() const { return id_; }
    void SetID(std::int64_t id) { id_ = id; }
    std::int64_t GetRecordSector() const { return recordSector_; }
    void SetRecordSector(std::int64_t sector) { recordSector_ = sector; }
    std::uint8_t GetCheckState() const { return checkState_; }
    void SetCheckState(std::uint8_t state) { checkState_ = state; }

    // A folder is a node whose attribute word has 0x10. A node without
    // properties (a loaded root of an unknown kind) counts as a folder too:
    // it is never counted as a file and its state follows its children.
    bool IsFolderNode() const;

private:
    CFileNode* parent_ = nullptr;
    CFileNode* firstChild_ = nullptr;
    CFileNode* nextSibling_ = nullptr;
    FilePropertiesRef properties_;
    NodeRecordItem* recordItem_ = nullptr;
    std::int64_t parentId_ = -1;
    std::int64_t id_ = -1;
    std::int64_t recordSector_ = 0;
    std::uint8_t checkState_ = kChecked;
};

class CFileSystemNode : public CFileNode {
public:
    static constexpr std::size_t kExtraBlockSize = 264;
    static constexpr std::size_t kMaxLabelBytes = 40;
    // Fixed part of the saved record, before the label bytes.
    static constexpr std::size_t kRecordHeaderSize = 60;

    CFileSystemNode() = default;
    ~CFileSystemNode() override = default;

    static std::unique_ptr<CFileSystemNode> Create() { return std::make_unique<CFileSystemNode>(); }

    // Same IDs, record sector, statistics, block, geometry, type and label;
    // fresh root properties for its type (CreateRootProperties); checked.
    FileNodePtr Clone() const override;
    bool IsFileSystemNode() const override { return true; }
    bool GetPartitionInfo(std::int64_t* startSector, std::int32_t* sectorsPerCluster) const override;
    FileSystemTypeCode GetFileSystemType() const override { return fileSystemType_; }
    // Record: the statistics (checked counters written as 0), start sector,
    // sectors per cluster, type, label length and label bytes.
    int Save(IRSData& stream) const override;
    // Reads the record; a label length outside 0..40 raises
    // CRSException(kRSBadData) before anything is allocated.
    int Load(IRSData& stream) override;

    void SetPartitionInfo(std::int64_t startSector, std::int32_t sectorsPerCluster);
    void SetFileSystemType(FileSystemTypeCode type) {
        fileSystemType_ = type;
        knownStoredType_ = true;
    }
    // The type as a saved record numbers it: a number that names no code
    // leaves the type unknown and the node marked, so that the results refuse
    // it as a root.
    void SetStoredFileSystemType(std::int32_t stored);
    bool HasKnownStoredType() const { return knownStoredType_; }
    int GetExtraBlock(std::uint8_t* out) const;       // copies 264 bytes out; 1
    int SetExtraBlock(const std::uint8_t* in);        // copies 264 bytes in; 1
    // Toggles `node` (see ToggleCheck below); uses nothing of this object.
    int ToggleCheck(CFileNode* node, int onlyThisNode);
    // Forwards the mark to the node's properties; 0 for null or no properties.
    int SetFileMark(CFileNode* node, std::uint8_t mark);
    int GetStatistics(FileTreeStatistics& out) const { out = statistics_; return 1; }
    const FileTreeStatistics& Statistics() const { return statistics_; }
    // Recomputes the statistics over the subtree, changing no check state.
    int RecountStatistics();
    // Applies a subtree walk after a check change (adding: the walk was checked).
    int AdjustStatistics(const StatisticsWalk& walk, bool adding);
    // Recomputes every check state of the subtree, then the statistics.
    int RefreshCheckStates();

    // Keeps a copy of at most 40 bytes (cut at a character boundary); null
    // leaves no label.
    void SetVolumeLabel(const char* label);
    // The label, or null when there is none.
    const char* GetVolumeLabel() const { return label_ ? label_->c_str() : nullptr; }
    int GetVolumeLabelLength() const { return label_ ? static_cast<int>(label_->size()) : 0; }

    // New folder properties for this node's type named after it ("FAT12",
    // "FAT16", "FAT32", "NTFS", "RAW", "EXFAT"); null for other types or when
    // the kind is not registered.
    FilePropertiesRef CreateRootProperties() const;

private:
    FileTreeStatistics statistics_;
    std::array<std::uint8_t, kExtraBlockSize> extraBlock_{};
    std::int64_t partitionStartSector_ = 0;
    std::int32_t sectorsPerCluster_ = 0;
    FileSystemTypeCode fileSystemType_ = FsType::kUnknown;
    bool knownStoredType_ = true;
    std::optional<std::string> label_;
};

inline FileNodePtr CreateFileNode() { return CFileNode::Create(); }
inline std::unique_ptr<CFileSystemNode> CreateFileSystemNode() { return CFileSystemNode::Create(); }
inline void DeleteFileNode(CFileNode* node) { delete node; }
inline void DeleteRootNode(CFileNode* node) { delete node; }
inline void FreeFileNode(CFileNode* node) { if (node) delete node; }
inline void DeleteRootNodeWrapper(CFileNode* node) { DeleteRootNode(node); }

// Deletes every node of a tree, breadth first, root included (iteratively).
void DeleteFileNodeTree(CFileNode* root);

// Owns a whole tree and deletes it with DeleteFileNodeTree.
struct FileNodeTreeDeleter {
    void operator()(CFileNode* root) const { DeleteFileNodeTree(root); }
};
using FileNodeTreePtr = std::unique_ptr<CFileNode, FileNodeTreeDeleter>;

// --- Check states and statistics (all walks are iterative) ---

// Adds one node to a walk (its state before any change), then applies the
// walk's state when the walk's apply flag is set.
void AccumulateNodeStatistics(CFileNode* node, StatisticsWalk& walk);
// Breadth-first walk: the node, then each level in sibling order.
void CollectSubtreeStatistics(CFileNode* node, StatisticsWalk& walk);
// Runs a walk over the subtree and copies the counters out; 1.
int ComputeSubtreeStatistics(CFileNode* node, FileTreeStatistics& out, int apply, std::uint8_t state);
// Re-derives each ancestor's state from its children, from the parent up,
// adjusting the statistics of each file-system node on the way; 1.
int UpdateAncestorCheckState(CFileNode* node, const StatisticsWalk& walk, bool adding);
// Re-derives the state of every folder of the subtree from its children,
// deepest first; files keep theirs. 0 for null, else 1.
int RecomputeCheckStates(CFileNode* node);
// Toggles a node: checked becomes unchecked, anything else checked. Unless
// onlyThisNode is set, the whole subtree gets the new state and the ancestors
// and the statistics follow; 1.
int ToggleCheck(CFileNode* node, int onlyThisNode);
// The state a folder takes from its direct children: 2 when all are 2, 1 when
// any is 1 or 2, else 0 (also without children).
std::uint8_t DeriveCheckStateFromChildren(const CFileNode* folder);
