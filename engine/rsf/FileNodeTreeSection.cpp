/*
 * Flattens node trees into a stream that holds no parent links and no child counts, and rebuilds
 * them from it. Saving and loading walk the folders with the same kind of queue, so a group's
 * place in the stream alone tells whose children it holds: the first group after a root is the
 * root's, the next belongs to the first folder written, and so on. The two walks must therefore
 * queue the same nodes in the same order, and a change to one needs the matching change in the
 * other. One progress object runs through all the roots of a call.
 */
#include "engine/rsf/FileNodeTreeSection.h"

#include "engine/CFileNode.h"
#include "engine/CRSException.h"
#include "engine/IFileProperties.h"
#include "engine/RSStreamIO.h"
#include "engine/rsf/RsfFormat.h"
#include "engine/rsf/TreeSectionProgress.h"

#include <deque>

namespace {

constexpr std::int32_t kMarkerPlain = 0;
constexpr std::int32_t kMarkerFileSystem = 1;
constexpr std::int32_t kMarkerGroupEnd = -1;
// Equal to kMarkerGroupEnd but told apart by position: this one stands where a properties record
// is due, the other where a child's marker is due.
constexpr std::int32_t kNoPropertiesKind = -1;  // a root without properties

bool HasFolderAttribute(const IFileProperties* p) { return p && (p->GetAttributes() & kAttrFolder) != 0; }

void SaveProperties(const IFileProperties* p, IRSData& stream) {
    if (p) SaveFileProperties(*p, stream);
    else WriteStreamInt32(kNoPropertiesKind, stream);
}

void SaveGroups(CFileNode* root, IRSData& stream, TreeSectionProgress& progress) {
    // The root is queued without looking at its attributes, so even a root without properties or
    // children gets a group.
    std::deque<CFileNode*> queue{root};
    std::vector<CFileNode*> children;
    while (!queue.empty()) {
        CFileNode* folder = queue.front();
        // Called before the pop because the length passed has to include the folder being taken.
        progress.FolderTaken(queue.size());
        queue.pop_front();
        children.clear();
        for (CFileNode* c = folder->GetFirstChild(); c; c = c->GetNextSibling()) children.push_back(c);
        // Last sibling first: loading prepends, which gives the order back.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            CFileNode* child = *it;
            IFileProperties* p = child->GetProperties();
            if (!p) continue;
            WriteStreamInt32(child->IsFileSystemNode() ? kMarkerFileSystem : kMarkerPlain, stream);
            child->Save(stream);
            SaveFileProperties(*p, stream);
            // This test and the one in LoadGroups decide which folders own a group. If they
            // differed for a single node, every later group of the tree would land under the wrong
            // folder.
            if (HasFolderAttribute(p)) queue.push_back(child);
            progress.CheckCancelled();
        }
        // An empty folder still gets its end marker, or its place in the order would be lost. A
        // root with folder A followed by file b gives b, A, -1, then A's children and another -1.
        WriteStreamInt32(kMarkerGroupEnd, stream);
    }
}

// Every node one load made, deleted unless the load completes.
class LoadedNodes {
public:
    ~LoadedNodes() {
        if (!m_kept)
            for (CFileNode* n : m_nodes) DeleteFileNode(n);
    }
    template <typename Node>
    Node* Make() {
        Node* n = Node::Create().release();
        // Listed before the caller loads anything into it, so a node whose Load raises is deleted
        // too.
        m_nodes.push_back(n);
        return n;
    }
    void Keep() { m_kept = true; }

private:
    std::vector<CFileNode*> m_nodes;
    bool m_kept = false;
};

void LoadGroups(CFileNode* root, IRSData& stream, TreeSectionProgress& progress, LoadedNodes& made) {
    std::deque<CFileNode*> queue{root};
    while (!queue.empty()) {
        CFileNode* folder = queue.front();
        progress.FolderTaken(queue.size());
        queue.pop_front();
        for (;;) {
            std::int32_t marker = ReadStreamInt32(stream);
            if (marker == kMarkerGroupEnd) break;
            CFileNode* node;
            if (marker == kMarkerPlain) node = made.Make<CFileNode>();
            else if (marker == kMarkerFileSystem) node = made.Make<CFileSystemNode>();
            else continue;  // no record follows an unknown marker
            node->Load(stream);
            FilePropertiesRef p = LoadFileProperties(stream);
            // Without its kind the record's length is unknown and a folder's
            // group could not be told from the next folder's: stop here rather
            // than hang every later group on the wrong folder.
            if (!p) throw CRSException(kRSBadData);
            node->SetProperties(p);
            folder->AddChild(node);
            if (HasFolderAttribute(p.get())) queue.push_back(node);
            progress.CheckCancelled();
        }
    }
}

}  // namespace

bool SaveFileNodeTrees(const std::vector<CFileNode*>& roots, IRSData& stream, IDIRBuildCallback* callback) {
    if (roots.empty()) return false;
    if (!stream.BeginSection(kRsfFileTreeSection)) return false;
    WriteStreamInt32(static_cast<std::int32_t>(roots.size()), stream);
    if (roots.size() > static_cast<std::size_t>(kMaxSavedTrees)) return false;
    // Shared by all roots: the counter and the largest percent carry on from one tree to the next,
    // so progress never drops back when a new root starts.
    TreeSectionProgress progress(callback, true);
    for (CFileNode* root : roots) {
        WriteStreamInt32(kMarkerFileSystem, stream);
        root->Save(stream);
        SaveProperties(root->GetProperties(), stream);
        // The root's groups are written out completely before the next root, so each tree has a
        // queue of its own.
        SaveGroups(root, stream, progress);
    }
    stream.EndSection();
    return true;
}

bool LoadFileNodeTrees(IRSData& stream, IDIRBuildCallback* callback, std::vector<CFileNode*>& roots) {
    // The caller's vector may already hold roots; only those past this size belong to this call.
    const std::size_t before = roots.size();
    // Declared outside the try block, so its nodes are deleted after the handler has taken their
    // pointers out of `roots`.
    LoadedNodes made;
    try {
        stream.BeginSection(kRsfFileTreeSection);
        std::int32_t count = ReadStreamInt32(stream);
        TreeSectionProgress progress(callback, false);
        bool whole = true;
        // A count of 0 or less reads no root and still answers true.
        for (std::int32_t i = 0; i < count; ++i) {
            if (ReadStreamInt32(stream) != kMarkerFileSystem) {
                whole = false;
                break;
            }
            CFileSystemNode* root = made.Make<CFileSystemNode>();
            root->Load(stream);
            // A root's group follows whatever its kind, so a root of an
            // unknown kind keeps no properties and the load goes on.
            root->SetProperties(LoadFileProperties(stream));
            // Appended before its groups are read, so a failure in them leaves a half-built root
            // here until the handler cuts it off.
            roots.push_back(root);
            LoadGroups(root, stream, progress, made);
        }
        if (whole) stream.EndSection();
        // Also reached after a wrong root marker: the roots before it were read to the end and now
        // belong to the caller.
        made.Keep();
        return whole;
    } catch (const IRSException&) {
        roots.resize(before);
        throw;
    }
}
