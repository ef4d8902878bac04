// Folders and files the writer makes below the recovery target. Every name it
// picks is created exclusively (mkdir, O_EXCL without following links), so a
// file or link already in the target is never truncated or written through.
#pragma once

#include <string>
#include <string_view>

#include "engine/writer/OutputFile.h"
#include "platform/os/SysError.h"

namespace writer {

// Highest counter of a numbered folder name (folder_000 ...): far beyond any
// real collision count, but a bound all the same.
inline constexpr int kMaxFolderCounter = 999999;
// Numbered file names run from _000 to _999.
inline constexpr int kMaxFileCounter = 999;

// Makes parent/component; when it exists, parent/component_000, _001, ... .
// True with the made folder's path in madePath; false on any other failure.
bool CreateUniqueDirectory(const std::string& parent, std::string_view component, std::string& madePath);

// Creates folder/<component numbered _000 .. _999> (the number goes before the
// extension) until one is made or an attempt fails for another reason than
// "exists". The path of the last attempt is left in pathOut, its errno in
// *error when one is given.
platform::SysError CreateNumberedFile(const std::string& folder, std::string_view component, std::string& pathOut,
                                      OutputFile& file, int* error = nullptr);

// Creates folder/component, or a numbered name beside it when it exists. When
// the folder is missing or the path is too long, the same is tried in
// fallbackFolder. True with the open, empty file and its path; false with
// the errno of the last attempt in *error when one is given.
bool CreateTargetFile(const std::string& fallbackFolder, const std::string& folder, std::string_view component,
                      std::string& pathOut, OutputFile& file, int* error = nullptr);

// Puts a hard link to `existing` in the place of `made`, the empty file just
// created at `path` (which must still name it): the link is made under a
// passing name beside it and renamed over it. True with `made` closed; false
// with nothing changed when the target takes no link (or the link fails).
bool ReplaceByLink(const std::string& existing, OutputFile& made, const std::string& path);

// folder + "/" + component.
std::string JoinPath(const std::string& folder, std::string_view component);

}  // namespace writer
