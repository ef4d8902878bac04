// The nodes a FAT walk makes besides those of directory entries, the
// hand-over of a quick walk's nodes to the tree builder, and the release of
// the walker's own tree.
#include "fs/fat/FatDirectoryWalker.h"

#include "engine/CFileNode.h"
#include "engine/builder/IDirectoryTreeBuilder.h"
#include "engine/PropertyKinds.h"
#include "engine/search/HeldClusterCheck.h"
#include "engine/search/ScanContext.h"
#include "fs/fat/CFATFileProperties.h"
#include "storage/volumes/FileSystemTable.h"

#include <string>

namespace {

// With both bits set, PreferExisting tests the made-up bit first, so such a folder yields to a
// present or deleted one found for the same cluster.
constexpr std::uint16_t kStateDeletedMadeUp = kStateDeleted | kStateMadeUp;
constexpr std::uint32_t kNoCluster = 0xFFFFFFFF;

platform::RefPtr<CFATFileProperties> FolderProperties(const std::string& name) {
    auto p = CreateFATFileProperties();
    p->SetName(name.c_str());
    p->SetAttributes(static_cast<std::uint16_t>(p->GetAttributes() | kAttrFolder));
    return p;
}

// The FAT descriptor's name of the type; "UNKNOWN" for a type that is not FAT.
const char* FatTypeName(std::int32_t type) {
    const FileSystemTypeCode code = TypeCodeOfFat(type);
    const FileSystemDescriptor* d = FileSystemTable::Data(code);
    return d && d->Answers(FsType::kFat32) ? d->NameOf(code) : "UNKNOWN";
}

}  // namespace

// The kind is compared before the cast because static_cast checks nothing. The answer is null for
// a null node, a node without properties and one of another file system.
CFATFileProperties* FatPropertiesOf(const CFileNode* node) {
    IFileProperties* p = node ? node->GetProperties() : nullptr;
    if (!p || p->GetFileSystemKind() != kPropertyKindFat) return nullptr;
    return static_cast<CFATFileProperties*>(p);
}

// The old tree goes first: ReleaseTree also clears m_starts, so noting the root cluster before it
// would lose the note. The pointer answered is not owned by the caller; m_root keeps the node
// until TakeTree or ReleaseTree.
CFileSystemNode* FatDirectoryWalker::MakeRoot() {
    ReleaseTree();
    m_starts.Note(m_geometry.rootCluster);
    auto p = FolderProperties(FatTypeName(m_geometry.fatType));
    p->SetStartCluster(0);
    p->SetParentCluster(kNoCluster);
    m_root.reset(CreateFileSystemNode().release());
    m_root->SetProperties(std::move(p));
    m_root->SetPartitionInfo(static_cast<std::int64_t>(m_geometry.clusterBase),
                             static_cast<std::int32_t>(m_geometry.sectorsPerCluster));
    m_root->SetFileSystemType(TypeCodeOfFat(m_geometry.fatType));
    m_root->SetID(0);
    return m_root.get();
}

// Its parent ID 0 is the ID MakeRoot gives the root. Its own ID and start are 0xFFFFFFFF, which is
// no data cluster, so it cannot be mixed up with a folder identified by its cluster.
FileNodePtr FatDirectoryWalker::MakeLostFoldersNode() {
    auto p = FolderProperties("Lost Folders");
    p->SetState(kStateDeletedMadeUp);
    p->SetStartCluster(kNoCluster);
    p->SetParentCluster(kNoCluster);
    FileNodePtr node = CreateFileNode();
    node->SetProperties(std::move(p));
    node->SetID(0xFFFFFFFF);
    node->SetParentID(0);
    return node;
}

// The cluster serves as the node's ID and the parent's cluster as its parent ID. A folder at
// cluster 7 under cluster 5 thus gets ID 7 and parent ID 5.
FileNodePtr FatDirectoryWalker::MakeLostDirNode(std::uint32_t cluster, std::uint32_t parentCluster) {
    auto p = FolderProperties("DIR" + std::to_string(Context().naming->NextLostFolderNumber()));
    p->SetState(kStateDeletedMadeUp);
    p->SetStartCluster(cluster);
    p->SetParentCluster(parentCluster);
    p->ClearCreationTime();
    p->ClearLastWriteTime();
    p->ClearLastAccessTime();
    FileNodePtr node = CreateFileNode();
    node->SetProperties(std::move(p));
    node->SetID(cluster);
    node->SetParentID(parentCluster);
    return node;
}

void FatDirectoryWalker::SetVolumeLabel(const std::string& label) {
    if (m_root) m_root->SetVolumeLabel(label.c_str());
    if (m_handedRoot) m_handedRoot->SetVolumeLabel(label.c_str());
}

void FatDirectoryWalker::HandOverNode(CFileNode* node) {
    if (!node) return;
    IFileProperties* p = node->GetProperties();
    // Noted before the node is sorted, so that the check also knows the files and folders that
    // wait in m_deferred.
    if (m_owner.held) m_owner.held->Add(p);
    if ((node->IsFolderNode() && p && (p->GetState() & kStateDeleted)) || IsUnplaced(node)) {
        // Deleted folders wait: a later entry may still replace them; so do
        // files whose extents wait for the starts of the files after them.
        m_deferred.push_back(node);
        return;
    }
    if (!m_owner.builder) return;
    int error = 0;  // a refused copy comes back and goes
    // The builder gets a clone because the node itself still belongs to the walker's side.
    m_owner.builder->AddNode(node->Clone(), TreeKind::kFat, &error);
}

// The map is keyed by the address of the properties. A node without FAT properties looks up null,
// which AssignDataRuns never enters, and so counts as placed.
bool FatDirectoryWalker::IsUnplaced(const CFileNode* node) const {
    return m_unplaced.contains(FatPropertiesOf(node));
}

void FatDirectoryWalker::HandOverDeferred() {
    // Must run before the cloning below: a clone made earlier would carry the extents and size
    // from before the cut.
    BoundUnplacedFiles();
    std::vector<CFileNode*> deferred;
    // The swap empties the waiting list even when there is no builder, so a second call hands
    // nothing over twice.
    deferred.swap(m_deferred);
    if (!m_owner.builder) return;
    for (CFileNode* node : deferred) {
        int error = 0;
        m_owner.builder->AddNode(node->Clone(), TreeKind::kFat, &error);
    }
}

// From here m_loose owns the folder, until AttachLoose moves it into the tree or ReleaseTree
// deletes it. A null folder is answered as null and not entered.
CFileNode* FatDirectoryWalker::KeepLoose(FileNodePtr folder) {
    CFileNode* kept = folder.get();
    if (kept) m_loose.emplace(kept, FileNodeTreePtr(folder.release()));
    return kept;
}

void FatDirectoryWalker::AttachLoose(CFileNode* folder, CFileNode* parent) {
    if (!folder || !parent) return;
    if (auto loose = m_loose.find(folder); loose != m_loose.end()) {
        // Released before the erase, which would otherwise delete the folder just before it
        // becomes a child. A folder that is not loose skips this step and is only added.
        loose->second.release();  // the tree owns it from here
        m_loose.erase(loose);
    }
    parent->AddChild(folder);
}

FileNodeTreePtr FatDirectoryWalker::TakeTree() {
    // The waiting files are cut while m_starts and m_unplaced still hold their entries;
    // ReleaseTree clears both.
    BoundUnplacedFiles();
    // Taken out of m_root before ReleaseTree, which would delete it. Loose folders that were never
    // attached do not go along and are deleted there.
    FileNodeTreePtr tree(m_root.release());
    ReleaseTree();
    return tree;
}

// The lists that only point at nodes are emptied before m_loose and m_root delete the nodes, so no
// pointer outlives its target.
void FatDirectoryWalker::ReleaseTree() {
    m_folderMap.clear();
    m_deferred.clear();
    m_unplaced.clear();
    m_starts.Clear();
    m_handedRoot = nullptr;
    m_loose.clear();
    m_root.reset();
}
