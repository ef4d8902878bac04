// Settings in INI files: look-ups with a default and writes that create the
// file, the section and the key as needed. Section and key names ignore ASCII
// case. Files may be UTF-8 (with or without BOM) or UTF-16LE with BOM; texts
// come back as UTF-8, and a write keeps the file's encoding.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The key's value with surrounding blanks and one pair of surrounding quotes
// removed; `def` when the file, section or key is missing.
std::string ProfileGetString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                             std::string_view def = {});

// The key's value read as a decimal integer (leading blanks, optional sign,
// digits up to the first other character; no digits gives 0); `def` when the
// file, section or key is missing or the value is empty.
int ProfileGetInt(const std::filesystem::path& file, std::string_view section, std::string_view key, int def);

// Sets key=value in the section; true when the file was written. Creates the
// file (and its folder), the section and the key when missing.
bool ProfileWriteString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                        std::string_view value);
bool ProfileWriteInt(const std::filesystem::path& file, std::string_view section, std::string_view key, int value);

// The integer reading of ProfileGetInt, for callers that hold the text already.
int ProfileParseInt(std::string_view text);

}  // namespace platform
