// The kinds a file system goes by besides its type code (FileSystemTypes.h),
// one enum class each; the file-system table (FileSystemTable) holds the one
// mapping from type codes to them. Neither kind is stored in a file.
#pragma once

// The trees of the tree builder a found node goes to (AddNode).
enum class TreeKind : int {
    kFat = 0,
    kNtfs = 1,
    kExt = 2,  // reserved: no tree of this kind is ever made
    kCarved = 3,
    kExFat = 4,
    kOther = 6,
};

// Which deep search a candidate partition comes from and which one rebuilds
// it (ICompleteFileSystemSearchController::GetFileSystemKind and
// CSearchedPartitionInfo::GetKind).
enum class SearchKind : int {
    kNtfs = 0,
    kFat = 1,
    kSignature = 2,
    kExFat = 4,
    kNone = 6,  // a candidate no search rebuilds
};
