/*
 * Creates a private folder under the system's temporary one and hands out names in it that are
 * free at that moment. The last name is remembered, and the destructor deletes that file and then
 * the folder with whatever is left in it. A mutex guards the counter and the last name.
 */
#include "browser/preview/CTempPathNameSignle.h"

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
    // An empty TMPDIR counts as unset.
    return tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text cannot loop forever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

CTempPathNameSignle& CTempPathNameSignle::GetInstance() {
    static CTempPathNameSignle instance(SystemTempFolder());
    return instance;
}

CTempPathNameSignle::CTempPathNameSignle(std::filesystem::path base) {
    // mkdtemp overwrites the six X in place, hence the writable, null-terminated copy. If it
    // fails, folder_ stays empty and no names are handed out.
    std::string pattern = (base / "quarvelton-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp makes the folder with mode 0700.
    if (::mkdtemp(buffer.data()) != nullptr) folder_ = buffer.data();
}

CTempPathNameSignle::~CTempPathNameSignle() {
    DeleteTempFile(LastName());
    if (!folder_.empty()) {
        std::error_code ec;
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(folder_, ec);
    }
}

std::string CTempPathNameSignle::LastName() const {
    std::lock_guard lock(mutex_);
    return lastName_;
}

std::string CTempPathNameSignle::MakeTempFileName() {
    std::lock_guard lock(mutex_);
    // Cleared first, so a failed call does not leave the previous name behind.
    lastName_.clear();
    if (folder_.empty()) return {};
    for (int attempt = 0; attempt < 65536; ++attempt) {
        // Wraps after FFFF to 0, which is written as 1; a counter of 26 gives "~@!1A.tmp".
        counter_ = (counter_ + 1) & 0xFFFF;
        char name[32];
        std::snprintf(name, sizeof name, "~@!%X.tmp", counter_ == 0 ? 1u : counter_);
        const std::string path = (folder_ / name).string();
        const int fd = CreateTempFile(path);
        if (fd < 0) {
            // A taken name moves on to the next number; another error would likely repeat, so it
            // ends the search.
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

// O_CREAT with O_EXCL fails if the name exists, even as a symbolic link.
int CTempPathNameSignle::CreateTempFile(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool CTempPathNameSignle::Inside(const std::string& path) const {
    if (folder_.empty()) return false;
    const std::filesystem::path p(path);
    // Compares the paths as text and accepts direct children only: a path through ".." has another
    // parent and is refused.
    return p.parent_path() == folder_ && p.filename() != "." && p.filename() != "..";
}

// For "~@!1A.tmp" this also removes "~@!1A.doc" and "~@!1A.xls"; names that do not exist are
// passed over.
void CTempPathNameSignle::DeleteTempFile(std::string path) {
    if (path.empty()) return;
    std::string doc = path;
    ReplaceAll(doc, ".tmp", ".doc");
    std::string xls = doc;
    ReplaceAll(xls, ".doc", ".xls");
    for (const std::string& name : {path, doc, xls})
        if (Inside(name)) ::unlink(name.c_str());
}

}  // namespace FileSelCtrl
