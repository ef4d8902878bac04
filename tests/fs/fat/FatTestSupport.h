// Helpers of the FAT and exFAT tests: temporary folders, running the Debian
// fixture tools without a shell, reading images and unpacking the shared
// real-world fixtures.
#pragma once

#include <cstdint>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "storage/IStorageDevice.h"

extern char** environ;

namespace fat_test {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "qv-fat-XXXXXX").string();
        if (char* p = mkdtemp(tmpl.data())) path_ = p;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Runs argv[0] (looked up on PATH, plus /usr/sbin and /sbin) with stdout and
// stderr sent to /dev/null; the exit status, or -1 when it could not start.
inline int Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string path = std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin") + ":/usr/sbin:/sbin";
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("PATH=", 0) != 0) envs.push_back(*e);
    envs.push_back("PATH=" + path);
    envs.push_back("MTOOLS_SKIP_CHECK=1");
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool HaveTool(const std::string& name) {
    for (const char* dir : {"/usr/sbin", "/sbin", "/usr/bin", "/bin", "/usr/local/bin", "/usr/local/sbin"})
        if (access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
    return false;
}

inline std::vector<std::uint8_t> ReadFile(const fs::path& p) {
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    if (ec) return {};
    std::vector<std::uint8_t> bytes(size);
    std::ifstream in(p, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (!in) return {};
    return bytes;
}

inline void WriteFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline fs::path FixturesDir() { return fs::path(QV_SOURCE_DIR) / ".." / "shared" / "fixtures"; }

// Unpacks a gzip fixture into `dir` and returns its bytes, or nothing when the
// fixture or gzip is missing.
inline std::optional<std::vector<std::uint8_t>> GunzipFixture(const fs::path& gz, const fs::path& dir) {
    if (!fs::exists(gz) || !HaveTool("gzip")) return std::nullopt;
    fs::path out = dir / gz.stem();
    fs::copy_file(gz, dir / gz.filename(), fs::copy_options::overwrite_existing);
    if (Run({"gzip", "-df", (dir / gz.filename()).string()}) != 0) return std::nullopt;
    return ReadFile(out);
}

inline void PutLE(std::vector<std::uint8_t>& b, std::size_t off, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A read-only device over an image file, read with pread: big sparse images
// are never loaded whole.
class ImageFileDevice : public IStorageDevice {
public:
    explicit ImageFileDevice(const fs::path& p, std::uint32_t sectorSize = 512) : m_sectorSize(sectorSize) {
        m_fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
        std::error_code ec;
        m_bytes = m_fd >= 0 ? fs::file_size(p, ec) : 0;
    }
    ~ImageFileDevice() override {
        if (m_fd >= 0) close(m_fd);
    }
    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        if (m_fd < 0 || first < 0 || count < 0 || first + count > GetSectorCount()) return 0;
        std::size_t want = static_cast<std::size_t>(count) * m_sectorSize, done = 0;
        while (done < want) {
            ssize_t n = pread(m_fd, static_cast<char*>(buffer) + done, want - done,
                              static_cast<off_t>(first * m_sectorSize + done));
            if (n <= 0) return 0;
            done += static_cast<std::size_t>(n);
        }
        return 1;
    }
    std::int64_t GetSectorCount() override { return static_cast<std::int64_t>(m_bytes / m_sectorSize); }
    std::uint32_t GetSectorSize() override { return m_sectorSize; }
    int Open() override { return m_fd >= 0; }
    int Close() override { return 1; }

private:
    int m_fd = -1;
    std::uint64_t m_bytes = 0;
    std::uint32_t m_sectorSize;
};

}  // namespace fat_test
