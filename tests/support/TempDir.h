// A private temporary folder, removed with everything in it when the object
// goes; and the whole-file reads and writes the tests do in such folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvtest {

class TempDir {
public:
    // The folder is made below the system's temporary folder, its name
    // starting with `tag`; path() is empty when it could not be made.
    explicit TempDir(std::string_view tag = "qvtest");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // Writes `text` to the file `name` below the folder (making the folders
    // between); its path.
    std::filesystem::path Write(std::string_view name, std::string_view text) const;

private:
    std::filesystem::path path_;
};

// The file's bytes; empty when it cannot be read.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& file);
std::string ReadFileText(const std::filesystem::path& file);

// Replaces the file's content; false when it cannot be written.
bool WriteFileBytes(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);
bool WriteFileText(const std::filesystem::path& file, std::string_view text);

}  // namespace qvtest
