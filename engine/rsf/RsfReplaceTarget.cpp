/*
 * Replaces a file by way of a temporary one: Create makes it, the caller writes to TempPath, and
 * Commit moves it over the target. A non-empty m_temp is the whole state, meaning that a file
 * exists which this object still has to remove.
 */
#include "engine/rsf/RsfReplaceTarget.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Copies `from` into the open descriptor; false on any short read or write.
bool CopyInto(const fs::path& from, int toFd) {
    // O_NONBLOCK keeps the open from hanging on a pipe, and the type is then checked on the opened
    // descriptor, not on the path.
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0) return false;
    struct stat st {};
    bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode);
    std::vector<char> buf(1 << 16);
    while (ok) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n == 0) break;
        if (n < 0) {
            ok = false;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            // A write may take fewer bytes than asked; the loop then sends the rest.
            ssize_t w = ::write(toFd, buf.data() + done, static_cast<size_t>(n - done));
            if (w <= 0) ok = false;
            else done += w;
        }
    }
    ::close(in);
    return ok;
}

}  // namespace

RsfReplaceTarget::~RsfReplaceTarget() { Discard(); }

bool RsfReplaceTarget::Create(const fs::path& target, bool keepContent) {
    Discard();
    std::error_code ec;
    // Does not follow links, so a symbolic link as target is refused.
    auto st = fs::symlink_status(target, ec);
    bool exists = !ec && fs::exists(st);
    if (exists && !fs::is_regular_file(st)) return false;

    fs::path folder = target.parent_path();
    // Same folder because a rename cannot cross file systems: "d/a.rsf" gives "d/.a.rsf.XXXXXX".
    std::string pattern = (folder.empty() ? fs::path(".") : folder) / ("." + target.filename().string() + ".XXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());  // O_EXCL, mode 0600
    if (fd < 0) return false;
    // Set before the copy so that Discard can remove a partly filled file.
    m_temp = fs::path(name.data());
    m_target = target;
    bool ok = !(keepContent && exists) || CopyInto(target, fd);
    // The close stands first so that it also runs after a failed copy.
    ok = ::close(fd) == 0 && ok;
    if (!ok) Discard();
    return ok;
}

bool RsfReplaceTarget::Commit() {
    if (m_temp.empty()) return false;
    bool ok = false;
    int fd = ::open(m_temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        // Before the rename, or a crash could leave the target's name on content that never
        // reached the disk.
        ok = ::fsync(fd) == 0;
        ::close(fd);
    }
    ok = ok && ::rename(m_temp.c_str(), m_target.c_str()) == 0;
    if (ok) m_temp.clear();
    else Discard();
    return ok;
}

void RsfReplaceTarget::Discard() {
    if (m_temp.empty()) return;
    ::unlink(m_temp.c_str());
    m_temp.clear();
}
