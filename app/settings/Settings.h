// The program's settings: section "register" of Config.dat in the per-user
// config folder. Nothing is kept in memory; every call reads or writes the
// file anew, so a change made elsewhere counts at the next use.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace settings {

inline constexpr const char* kSection = "register";

// <config folder>/Config.dat.
std::filesystem::path ConfigFilePath();

// The key's value, or `def` when the file or key is missing.
int ReadInt(std::string_view key, int def);
std::string ReadString(std::string_view key, std::string_view def);
// True when the file was written (it and its folder are created as needed).
bool WriteInt(std::string_view key, int value);
bool WriteString(std::string_view key, std::string_view value);

}  // namespace settings
