/*
 * Decides whether a path may be opened as a disk-image set and, if so, opens it. The path is
 * tested before the device object is built, so a refused path never reaches the image code; a set
 * with missing parts is released again and gives null.
 */
#include "app/scanresult/SavedImageSet.h"

#include <sys/stat.h>

#include <cctype>
#include <regex>

#include "platform/os/Log.h"
#include "storage/imageset/CImageFileDeviceWithDecompress.h"

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The names the set gives its part list and its parts.
bool IsPartOrListName(const std::string& path) {
    // Matched against the lower-cased path: "/a/Disk.PART2.qzi" counts as a part, "/a/Disk.qzi"
    // does not.
    static const std::regex partName(R"(.*\.part[0-9]+\.qzi$)");
    const std::string lower = Lower(path);
    return std::regex_match(lower, partName) || (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".qzl") == 0);
}

}  // namespace

bool IsAcceptableImageSetHeaderPath(const std::string& path) {
    // A relative path would depend on the current working directory.
    if (path.empty() || path.front() != '/') return false;
    if (IsPartOrListName(path)) return false;
    struct stat st {};
    // lstat: a link could lead anywhere, a device included.
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::shared_ptr<IStorageDevice> OpenSavedImageSet(const std::string& path) {
    if (!IsAcceptableImageSetHeaderPath(path)) {
        WriteLog("saved disk-image set refused: %s\r\n", path.c_str());
        return nullptr;
    }
    auto device = std::make_shared<CImageFileDeviceWithDecompress>(path);
    if (!device->AreAllPartsPresent()) {
        WriteLog("saved disk-image set incomplete: %s\r\n", path.c_str());
        return nullptr;
    }
    return device;
}
