/*
 * Makes folders and files under names not yet taken, and can turn a new, still empty file into a
 * hard link. Names are claimed by the creating call itself, not by a check beforehand, so nothing
 * can slip in between. A taken name leads to numbered ones, while other errors end the search in
 * that folder. CreateTargetFile adds a second folder to try, and ReplaceByLink expects the open
 * file and the path that such a creation gave.
 */
#include "engine/writer/TargetFiles.h"

#include "engine/writer/DiskNames.h"
#include "platform/os/Text.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace writer {

std::string JoinPath(const std::string& folder, std::string_view component) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(component);
    return path;
}

bool CreateUniqueDirectory(const std::string& parent, std::string_view component, std::string& madePath) {
    std::string path = JoinPath(parent, component);
    if (::mkdir(path.c_str(), 0777) == 0) {
        madePath = path;
        return true;
    }
    // Another number helps only against a taken name; a missing parent or a full disk would fail
    // for each of them.
    if (errno != EEXIST) return false;
    for (int counter = 0; counter <= kMaxFolderCounter; ++counter) {
        char number[16];
        std::snprintf(number, sizeof number, "_%03d", counter);
        const std::string_view suffix(number);
        // The name is cut, never the number, so the result fits in kMaxComponentBytes. A second
        // "docs" becomes "docs_000", the next "docs_001".
        std::string name = platform::CutUtf8(component, kMaxComponentBytes - suffix.size());
        name.append(suffix);
        path = JoinPath(parent, name);
        if (::mkdir(path.c_str(), 0777) == 0) {
            madePath = path;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

platform::SysError CreateNumberedFile(const std::string& folder, std::string_view component, std::string& pathOut,
                                      OutputFile& file, int* error) {
    // Stays EEXIST when every number is taken, so the caller learns that names ran out.
    int last = EEXIST;
    for (int counter = 0; counter <= kMaxFileCounter; ++counter) {
        pathOut = JoinPath(folder, NumberedComponent(component, counter));
        file = OutputFile::CreateNew(pathOut, &last);
        if (file.IsOpen()) return platform::SysError::None;
        if (last != EEXIST) break;
    }
    if (error) *error = last;
    return platform::FromErrno(last);
}

namespace {

// Name, then numbered names, in one folder; the errno of the last attempt in
// `error` when none was made.
platform::SysError CreateInFolder(const std::string& folder, std::string_view component, std::string& pathOut,
                                  OutputFile& file, int& error) {
    pathOut = JoinPath(folder, component);
    file = OutputFile::CreateNew(pathOut, &error);
    if (file.IsOpen()) return platform::SysError::None;
    if (error != EEXIST) return platform::FromErrno(error);
    return CreateNumberedFile(folder, component, pathOut, file, &error);
}

}  // namespace

bool CreateTargetFile(const std::string& fallbackFolder, const std::string& folder, std::string_view component,
                      std::string& pathOut, OutputFile& file, int* error) {
    int last = 0;
    platform::SysError made = CreateInFolder(folder, component, pathOut, file, last);
    // A missing folder or too long a path may not apply to the fallback folder; other errors are
    // reported as they are.
    const bool tryFallback = made == platform::SysError::NotFound || made == platform::SysError::NameTooLong;
    if (made != platform::SysError::None && tryFallback && fallbackFolder != folder)
        made = CreateInFolder(fallbackFolder, component, pathOut, file, last);
    if (made == platform::SysError::None) return true;
    // Holds the error of the last attempt, which is the fallback's when that was tried.
    if (error) *error = last;
    return false;
}

bool ReplaceByLink(const std::string& existing, OutputFile& made, const std::string& path) {
    struct stat mine {}, named {};
    // The rename below replaces whatever the path names, so it must still be this very file with
    // nothing written to it.
    if (!made.IsOpen() || !made.IsStillEmpty() || ::fstat(made.Descriptor(), &mine) != 0 ||
        ::lstat(path.c_str(), &named) != 0 || mine.st_dev != named.st_dev || mine.st_ino != named.st_ino)
        return false;
    const std::size_t slash = path.rfind('/');
    // The passing name lies in the target's own folder, as a rename cannot cross file systems.
    // "/a" gives "/", and a bare "a" gives ".".
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    for (int counter = 0; counter <= kMaxFileCounter; ++counter) {
        char name[48];
        std::snprintf(name, sizeof name, ".qv-link-%ld-%03d", static_cast<long>(::getpid()), counter);
        const std::string passing = JoinPath(folder, name);
        // link cannot replace an existing name, so the new link is made beside the target first.
        // If it is refused, the empty file is still in place.
        if (::link(existing.c_str(), passing.c_str()) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        // The rename swaps the names in one step, so the path is never without a file.
        if (::rename(passing.c_str(), path.c_str()) != 0) {
            ::unlink(passing.c_str());
            return false;
        }
        // Closed on success only; after a failure the file is still open and empty, ready to be
        // written as a copy.
        made.Close();
        return true;
    }
    return false;
}

}  // namespace writer
