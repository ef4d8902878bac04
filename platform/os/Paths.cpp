/*
 * Works out the program's folders from /proc, the environment and the user database. The per-user
 * getters go through XdgBase, which falls back to HomeDir, and they read the environment afresh on
 * every call. ProgramDir and EtcDir first look for an override, guarded by one mutex. Only
 * EnsureDirectory creates anything on disk.
 */
#include "platform/os/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform {
namespace fs = std::filesystem;

namespace {

std::mutex g_overrideMutex;
fs::path g_programDirOverride;
fs::path g_etcDirOverride;

fs::path ReadProgramDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return fs::current_path(ec);
    return exe.parent_path();
}

fs::path HomeDir() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    // No usable $HOME: ask the user database.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit; 16384 bytes are used then.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* result = nullptr;
    // pw_dir points into buf, so the returned path copies it before buf goes.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return "/tmp";
}

// An XDG base folder: the variable when it holds an absolute path (relative
// values are to be ignored), else the fallback below $HOME.
fs::path XdgBase(const char* var, const char* fallbackBelowHome) {
    if (const char* v = std::getenv(var); v && v[0] == '/') return v;
    return HomeDir() / fallbackBelowHome;
}

}  // namespace

fs::path ProgramDir() {
    {
        // Checked ahead of the cached folder, so an override works even after the first lookup,
        // and clearing it brings the cached folder back.
        std::lock_guard lock(g_overrideMutex);
        if (!g_programDirOverride.empty()) return g_programDirOverride;
    }
    static const fs::path dir = ReadProgramDir();
    return dir;
}

std::string GetExeDirectory() {
    std::string s = ProgramDir().string();
    if (s.empty() || s.back() != '/') s.push_back('/');
    return s;
}

fs::path ConfigDir() { return XdgBase("XDG_CONFIG_HOME", ".config") / "Quarvelton"; }
fs::path StateDir() { return XdgBase("XDG_STATE_HOME", ".local/state") / "Quarvelton"; }
fs::path DataDir() { return XdgBase("XDG_DATA_HOME", ".local/share") / "Quarvelton"; }

fs::path EtcDir() {
    std::lock_guard lock(g_overrideMutex);
    if (!g_etcDirOverride.empty()) return g_etcDirOverride;
    return "/etc/quarvelton";
}

bool EnsureDirectory(const fs::path& dir) {
    if (dir.empty()) return false;
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    // Parents first, then this one; mkdir with 0700 so new folders are private.
    fs::path parent = dir.parent_path();
    // The root is its own parent, so parent != dir ends the recursion there; a relative path ends
    // at an empty parent.
    if (!parent.empty() && parent != dir && !EnsureDirectory(parent)) return false;
    // EEXIST covers a folder made by someone else since the check above; asking is_directory again
    // turns down a plain file of that name.
    if (mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return fs::is_directory(dir, ec);
    return false;
}

void SetProgramDirForTests(const fs::path& dir) {
    std::lock_guard lock(g_overrideMutex);
    g_programDirOverride = dir;
}

void SetEtcDirForTests(const fs::path& dir) {
    std::lock_guard lock(g_overrideMutex);
    g_etcDirOverride = dir;
}

}  // namespace platform
