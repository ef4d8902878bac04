// The file type table of carved files: ids 0 .. 115 are fixed, each with a
// short name (also the extension of carved files of that type) and a folder
// name (the folder of the carved-file tree); ids 1000 .. 1999 are handed out
// at run time to user signatures, by extension name.
#pragma once

#include <string>
#include <string_view>

namespace RawFileTypes {

inline constexpr int kFixedCount = 116;  // ids 0 .. 115
inline constexpr int kFirstUserId = 1000;
inline constexpr int kRowCount = 2000;
inline constexpr int kJpeg = 35;

// Short name of an id; empty for an empty row or an id outside the table.
std::string ShortName(int id);
// Folder name of an id; empty for user rows and empty rows.
std::string FolderName(int id);
// The folder of the carved-file tree: the folder name, or the short name when
// that is empty.
std::string FolderOrShortName(int id);
// The user row whose short name is `name` (the first 8 bytes of it), taking
// the first free row when none is; -1 when all 1000 user rows are taken or
// the name is empty. Rows are never freed.
int FindOrAddUserType(std::string_view name);

}  // namespace RawFileTypes
