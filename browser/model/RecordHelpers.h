// Facts of the engine's found-file records that the browser's nodes use: is
// it a folder, which partition root it belongs to, and its check state in the
// nodes' numbering (record state plus one).
#pragma once

#include <string>

class CFileNode;

namespace FileSelCtrl {

// The record's properties carry the folder bit (a record without properties
// counts as a folder, as the engine counts it).
bool IsDirectoryRecord(const CFileNode* record);
// The record itself when it roots a scanned file system, else its nearest
// ancestor that does, else null. It is the key under which a record's
// partition is added and removed.
CFileNode* GetFileSystemAncestor(CFileNode* record);
// A file-system record without parent: the root of one partition's tree.
bool IsPartitionRoot(const CFileNode* record);
// Sets the record's state to the one its children share, to partly checked
// when they differ, to unchecked when it has none.
void DeriveRecordState(CFileNode* record);
// Node numbering of a record's state: 1 unchecked, 2 partly, 3 checked.
int RecordNodeState(const CFileNode* record);
void SetRecordNodeState(CFileNode* record, int nodeState);
// The text with "A".."Z" lowered (names, extensions and folder paths are
// compared this way throughout the browser).
std::string LowerAscii(std::string text);

}  // namespace FileSelCtrl
