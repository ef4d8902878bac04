// The sort order of the file list by column: 0 name, 1 modified, 2 type,
// 3 size, 4 level. A column's rule applies only to rows with a type entry
// (for type: both rows); otherwise rows are ordered by name.
#pragma once

namespace FileSelCtrl {

class FileList_Item;

// True when a sorts before b. Both rows forget where they were last drawn.
bool CompareRows(FileList_Item& a, FileList_Item& b, int column, bool ascending);

}  // namespace FileSelCtrl
