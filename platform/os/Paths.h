// Where the program finds its read-only resources and keeps its per-user files.
// The getters only compute paths; writers create the folders they need.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Folder of the running executable (/proc/self/exe): Resource.xml, language files, Res/ ...
std::filesystem::path ProgramDir();
// The program folder as text with a trailing '/', for building "%sName" paths.
std::string GetExeDirectory();

// ${XDG_CONFIG_HOME:-~/.config}/Quarvelton: Config.dat, kivrot.ini.
std::filesystem::path ConfigDir();
// ${XDG_STATE_HOME:-~/.local/state}/Quarvelton: Quarvelton.log, crash dumps.
std::filesystem::path StateDir();
// ${XDG_DATA_HOME:-~/.local/share}/Quarvelton: saved scans.
std::filesystem::path DataDir();
// /etc/quarvelton: system-wide config.ini and registry.ini.
std::filesystem::path EtcDir();

// Creates `dir` and its missing parents (new folders private to the user, 0700).
// True when the folder exists afterwards.
bool EnsureDirectory(const std::filesystem::path& dir);

// Test seams: move the program folder or the /etc root; an empty path restores the default.
void SetProgramDirForTests(const std::filesystem::path& dir);
void SetEtcDirForTests(const std::filesystem::path& dir);

}  // namespace platform
