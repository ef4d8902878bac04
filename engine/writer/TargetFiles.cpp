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
                                      OutputFile& file) {
    int error = EEXIST;
    for (int counter = 0; counter <= kMaxFileCounter; ++counter) {
        pathOut = JoinPath(folder, NumberedComponent(component, counter));
        file = OutputFile::CreateNew(pathOut, &error);
        if (file.IsOpen()) return platform::SysError::None;
        if (error != EEXIST) break;
    }
    return platform::FromErrno(error);
}

namespace {

// Name, then numbered names, in one folder.
platform::SysError CreateInFolder(const std::string& folder, std::string_view component, std::string& pathOut,
                                  OutputFile& file) {
    pathOut = JoinPath(folder, component);
    int error = 0;
    file = OutputFile::CreateNew(pathOut, &error);
    if (file.IsOpen()) return platform::SysError::None;
    if (error != EEXIST) return platform::FromErrno(error);
    return CreateNumberedFile(folder, component, pathOut, file);
}

}  // namespace

bool CreateTargetFile(const std::string& fallbackFolder, const std::string& folder, std::string_view component,
                      std::string& pathOut, OutputFile& file) {
    const platform::SysError error = CreateInFolder(folder, component, pathOut, file);
    if (error == platform::SysError::None) return true;
    const bool tryFallback = error == platform::SysError::NotFound || error == platform::SysError::NameTooLong;
    if (!tryFallback || fallbackFolder == folder) return false;
    return CreateInFolder(fallbackFolder, component, pathOut, file) == platform::SysError::None;
}

}  // namespace writer
