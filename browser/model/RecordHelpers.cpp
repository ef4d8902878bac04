/*
 * Bridges the engine's record tree and the browser's nodes: it follows parent links to a
 * file-system record, folds children's check states into their parent and shifts states by one
 * between the two numberings.
 */
#include "browser/model/RecordHelpers.h"

#include "engine/CFileNode.h"
#include "platform/os/Text.h"

namespace FileSelCtrl {

bool IsDirectoryRecord(const CFileNode* record) { return record != nullptr && record->IsFolderNode(); }

CFileNode* GetFileSystemAncestor(CFileNode* record) {
    for (CFileNode* n = record; n != nullptr; n = n->GetParent())
        if (n->IsFileSystemNode()) return n;
    return nullptr;
}

bool IsPartitionRoot(const CFileNode* record) {
    return record != nullptr && record->IsFileSystemNode() && record->GetParent() == nullptr;
}

// Reads direct children only, so after a change deeper down, records must be derived from the
// bottom up. Children that are all partly checked pass that state on through the last line.
void DeriveRecordState(CFileNode* record) {
    if (record == nullptr) return;
    const CFileNode* child = record->GetFirstChild();
    if (child == nullptr) {
        record->SetCheckState(kUnchecked);
        return;
    }
    const std::uint8_t first = child->GetCheckState();
    for (; child != nullptr; child = child->GetNextSibling()) {
        if (child->GetCheckState() != first) {
            record->SetCheckState(kPartlyChecked);
            return;
        }
    }
    record->SetCheckState(first);
}

// The record must not be null: unlike the functions above, this one does not test it.
int RecordNodeState(const CFileNode* record) { return record->GetCheckState() + 1; }

void SetRecordNodeState(CFileNode* record, int nodeState) {
    record->SetCheckState(static_cast<std::uint8_t>(nodeState - 1));
}

std::string LowerAscii(std::string text) {
    platform::LowerCaseAscii(text.data());
    return text;
}

}  // namespace FileSelCtrl
