/*
 * Hands out numbered file names inside one private folder and deletes the files made under them.
 * The counter and the last name are shared under the mutex, while the folder is fixed once the
 * constructor ends and is read without it. If the folder could not be made, no name is given and
 * nothing is deleted.
 */
#include "browser/cache/CTempPathNameSingle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace FileSelCtrl {
namespace {

std::filesystem::path SystemTempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the pattern
    // cannot loop forever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

CTempPathNameSingle& CTempPathNameSingle::GetInstance() {
    static CTempPathNameSingle instance(SystemTempFolder());
    return instance;
}

CTempPathNameSingle::CTempPathNameSingle(std::filesystem::path base) {
    std::string pattern = (base / "quarvelton-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs a writable,
    // null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp makes the folder with mode 0700.
    if (::mkdtemp(buffer.data()) != nullptr) folder_ = buffer.data();
}

CTempPathNameSingle::~CTempPathNameSingle() {
    DeleteTempFile(LastName());
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
}

std::string CTempPathNameSingle::LastName() const {
    std::lock_guard lock(mutex_);
    return lastName_;
}

std::string CTempPathNameSingle::MakeTempFileName() {
    std::lock_guard lock(mutex_);
    lastName_.clear();
    if (folder_.empty()) return {};
    for (int attempt = 0; attempt < 65536; ++attempt) {
        // The counter wraps at 16 bits: after FFFF comes 0, which is written as 1, so the name is
        // never "~@!0.tmp".
        counter_ = (counter_ + 1) & 0xFFFF;
        char name[32];
        std::snprintf(name, sizeof name, "~@!%X.tmp", counter_ == 0 ? 1u : counter_);
        const std::string path = (folder_ / name).string();
        const int fd = CreateTempFile(path);
        if (fd < 0) {
            // Only a name already taken moves on to the next number; another error, such as a full
            // disk, would repeat, so it ends the search.
            if (errno == EEXIST) continue;
            return {};
        }
        ::close(fd);
        // The name is handed out free: the user creates the file itself.
        ::unlink(path.c_str());
        lastName_ = path;
        return path;
    }
    return {};
}

int CTempPathNameSingle::CreateTempFile(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool CTempPathNameSingle::Inside(const std::string& path) const {
    if (folder_.empty()) return false;
    const std::filesystem::path p(path);
    // The parent must equal the folder exactly, so a path in a subfolder is refused as well.
    return p.parent_path() == folder_ && p.filename() != "." && p.filename() != "..";
}

void CTempPathNameSingle::DeleteTempFile(std::string path) {
    if (path.empty()) return;
    std::string doc = path;
    ReplaceAll(doc, ".tmp", ".doc");
    std::string xls = doc;
    ReplaceAll(xls, ".doc", ".xls");
    for (const std::string& name : {path, doc, xls})
        if (Inside(name)) ::unlink(name.c_str());
}

}  // namespace FileSelCtrl
