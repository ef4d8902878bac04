// The icon entries shared by every folder node and by the lost-partition and
// root nodes of the path tree; looked up once, kept for the run.
#pragma once

namespace FileSelCtrl {

struct IconTypeEntry;

const IconTypeEntry* FolderIconEntry();
const IconTypeEntry* DriveIconEntry();
int IconIndexOf(const IconTypeEntry* entry);

}  // namespace FileSelCtrl
