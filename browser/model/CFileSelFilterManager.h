// Folder filters: when a scan is restricted to folders, only the folders on
// the way to them and the files directly inside them are shown. Called from
// the scan (or import) thread and the search thread, so it keeps a lock of
// its own over the filters and the folder cache.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

class CFileNode;

namespace FileSelCtrl {

// One folder filter: the path below the volume root, lower-case, with a
// leading and a trailing '/'.
struct CFileSelFilter {
    std::string path;
    explicit CFileSelFilter(std::string text);
    // This filter's path begins with the other's.
    bool operator==(const CFileSelFilter& other) const;
};

// A folder of the found-file tree known to lie on the way to a filter folder.
struct CFileSelFilterItem {
    std::string path;
    bool isFilterFolder = false;
};

class CFileSelFilterManager {
public:
    // Adds the folder, given as the scan driver names it (a mount path such
    // as "/media/usb/Users/Me"); see FolderBelowVolume.
    void AddFilter(const std::string& path);
    bool Accept(CFileNode* node);
    void Clear();
    bool IsEmpty() const;

    // The path as a filter sees it: the part below the volume, lower-case,
    // '/'-bounded. A leading drive-letter pair ("C:") is dropped; a POSIX
    // path is taken as it is.
    static std::string FolderBelowVolume(const std::string& path);

private:
    bool CheckFolder(CFileNode* folder);
    bool AddFolderEntry(CFileNode* parent, CFileNode* folder);
    bool GetFolderFlag(CFileNode* folder) const;

    mutable std::mutex mutex_;
    std::vector<CFileSelFilter> filters_;
    std::map<CFileNode*, CFileSelFilterItem> folderCache_;
};

}  // namespace FileSelCtrl
