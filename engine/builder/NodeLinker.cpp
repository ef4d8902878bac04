/*
 * Settles the nodes still waiting for a parent when a scan ends. Waiting folders first adopt one
 * another and the waiting files by identifier, and whatever still has no parent goes under a new
 * "LostFiles" folder, whose properties follow the file-system type set beforehand. The maps own
 * the waiting nodes throughout; only the links between nodes change.
 */
#include "engine/builder/NodeLinker.h"

#include <algorithm>
#include <set>

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/PropertyKinds.h"
#include "storage/volumes/FileSystemTable.h"

FilePropertiesRef NodeLinker::CreateFolderProperties(const char* name) const {
    const FileSystemDescriptor* d = FileSystemTable::Data(type_);
    if (!d || d->propertyKind == kPropertyKindNone) return nullptr;
    return ::CreateFolderProperties(d->propertyKind, name);
}

FileNodePtr NodeLinker::CreateLostFilesFolder() const {
    FilePropertiesRef properties = CreateFolderProperties("LostFiles");
    if (!properties) return nullptr;
    FileNodePtr folder = CFileNode::Create();
    folder->SetProperties(std::move(properties));
    return folder;
}

namespace {

bool IsAncestorOrSelf(const CFileNode* candidate, const CFileNode* node) {
    for (const CFileNode* n = node; n; n = n->GetParent())
        if (n == candidate) return true;
    return false;
}

}  // namespace

FileNodePtr NodeLinker::LinkByParentId(NodeMap& waitingFolders, NodeMap& waitingFiles, std::vector<CFileNode*>* linked) {
    FileNodePtr lost = CreateLostFilesFolder();
    if (!lost) return nullptr;
    std::set<const CFileNode*> reported;
    auto report = [&](CFileNode* node, bool front) {
        // The set lets a folder into the list once, whether it is met first as a child or as a
        // receiver of children.
        if (!linked || !reported.insert(node).second) return;
        if (front) linked->insert(linked->begin(), node);
        else linked->push_back(node);
    };

    for (auto& [parentKey, owned] : waitingFolders) {
        (void)parentKey;
        CFileNode* folder = owned.get();
        const std::int64_t key = folder->GetID();
        bool received = false;
        // Say X has identifier 9 and parent 5, and Y has identifier 5 and parent 9. X comes first,
        // under key 5, and takes Y; then Y skips X, its ancestor, and X ends up in the lost
        // folder.
        for (auto [it, end] = waitingFolders.equal_range(key); it != end; ++it) {
            CFileNode* child = it->second.get();
            // A folder that is already one of this folder's ancestors would
            // close a loop: two folders naming each other as parent stay apart.
            if (child->GetParent() || child == folder || IsAncestorOrSelf(child, folder)) continue;
            folder->AddChild(child);
            received = true;
            report(child, false);
        }
        for (auto [it, end] = waitingFiles.equal_range(key); it != end; ++it) {
            CFileNode* file = it->second.get();
            if (file->GetParent()) continue;
            folder->AddChild(file);
            received = true;
            if (linked) linked->push_back(file);
        }
        if (received) report(folder, true);
    }
    for (auto& [key, folder] : waitingFolders) {
        (void)key;
        if (folder->GetParent()) continue;
        lost->AddChild(folder.get());
        // A folder with children was reported when it received them, so only a childless one is
        // still to be listed.
        if (linked && !folder->GetFirstChild()) linked->push_back(folder.get());
    }
    for (auto& [key, file] : waitingFiles) {
        (void)key;
        if (file->GetParent()) continue;
        lost->AddChild(file.get());
        if (linked) linked->push_back(file.get());
    }
    // With nothing left over, the unused folder is freed here with its owner.
    if (!lost->GetFirstChild()) return nullptr;
    if (linked) linked->insert(linked->begin(), lost.get());
    return lost;
}
