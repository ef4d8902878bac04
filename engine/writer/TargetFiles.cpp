#include "engine/writer/TargetFiles.h"

#include "engine/writer/DiskNames.h"
#include "platform/os/Text.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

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
    if (errno != EEXIST) return false;
    for (int counter = 0; counter <= kMaxFolderCounter; ++counter) {
        char number[16];
        std::snprintf(number, sizeof number, "_%03d", counter);
        const std::string_view suffix(number);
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
    const bool tryFallback = made == platform::SysError::NotFound || made == platform::SysError::NameTooLong;
    if (made != platform::SysError::None && tryFallback && fallbackFolder != folder)
        made = CreateInFolder(fallbackFolder, component, pathOut, file, last);
    if (made == platform::SysError::None) return true;
    if (error) *error = last;
    return false;
}

}  // namespace writer
