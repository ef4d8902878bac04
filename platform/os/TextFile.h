// Reading and writing whole text files in the encodings our settings and
// language files use: UTF-8 with or without BOM, and UTF-16LE with BOM.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class TextEncoding { Utf8, Utf8Bom, Utf16LeBom };

struct TextFileContent {
    std::string text;  // always UTF-8, BOM removed
    TextEncoding encoding = TextEncoding::Utf8;
};

// nullopt when the file cannot be read (missing, a folder, unreadable).
std::optional<TextFileContent> ReadTextFile(const std::filesystem::path& file);

// Writes text (UTF-8) in the given encoding through a temporary file in the
// same folder renamed over the target, so readers never see half a file.
// Missing parent folders are created. Keeps the permission bits of a file it
// replaces. False on failure, leaving the old file as it was.
bool WriteTextFile(const std::filesystem::path& file, std::string_view text, TextEncoding encoding);

}  // namespace platform
