// The part list of a disk-image set: a text file beside the header, named
// after it with the extension "qzl", holding one part file per line. A part
// is looked up by the file name of its line, in the header's folder only, and
// must be a regular file: a list can neither point outside the set's folder
// nor make the reader open a FIFO or a device.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace imageset {

// The header path with the text after the last '.' of its file name replaced
// by "qzl"; nullopt when the file name has no '.'.
std::optional<std::filesystem::path> PartListPath(const std::filesystem::path& headerPath);

// The first `count` lines of a part list as the set's reader takes them: a
// line ends after a line feed or after 269 bytes. Fewer lines when the text
// ends first.
std::vector<std::string> SplitPartLines(const std::string& text, std::size_t count);

// The part file a line names: its last path component (after '/' or '\'),
// without the line end, in `folder`. nullopt for an empty name, "." or "..",
// or a name holding a NUL.
std::optional<std::filesystem::path> ResolvePartLine(const std::string& line, const std::filesystem::path& folder);

// True when the path names a regular file (after following links).
bool IsRegularFile(const std::filesystem::path& path);

// Reads the first `count` lines of the part list of the set whose header is
// at `headerPath`; nullopt when the list is missing or not a regular file.
std::optional<std::vector<std::string>> ReadPartList(const std::filesystem::path& headerPath, std::size_t count);

// The path of part `index`, when the list names it and it is a regular file.
std::optional<std::filesystem::path> FindPart(const std::filesystem::path& headerPath, std::int32_t index,
                                              std::int32_t partCount);

}  // namespace imageset
