// Type names and icons of found files, by extension, and of folders: asked
// of the desktop's MIME database once per key and cached for the run. The
// icon index refers to IconName(); the user-interface thread turns names into
// pictures, so workers never touch icon themes.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace FileSelCtrl {

struct IconTypeEntry {
    int iconIndex = 0;     // index into the cache's icon names
    std::string typeName;  // description of the type ("JPEG image")
};

class CFileSelIconManager {
public:
    // What the desktop says of a name: a type description and theme icon names
    // (most specific first). nullopt when it cannot describe the name.
    struct ShellInfo {
        std::string typeName;
        std::vector<std::string> iconNames;
    };
    using Query = std::function<std::optional<ShellInfo>(const std::string& name, bool isFolder)>;

    static CFileSelIconManager& GetInstance();
    CFileSelIconManager();
    virtual ~CFileSelIconManager();

    // By the file name's extension (after the last '/' or '\', then after its
    // last dot; lower-case; empty without a dot).
    const IconTypeEntry* GetFileTypeInfo(const std::string& fileName);
    // By a real folder path.
    const IconTypeEntry* GetFolderTypeInfo(const std::string& folderPath);
    // Empties the map. Entries handed out stay valid until the cache itself goes.
    void Clear();
    // Asks again for the description of every entry handed out, so rows
    // already made read in the language now in use; icons stay. Descriptions
    // are read on the user-interface thread only, which calls this.
    void Relocalise();

    // The theme icon names of an index, most specific first; empty for an unknown index.
    std::vector<std::string> IconNames(int index) const;
    static std::string ExtensionKey(const std::string& fileName);
    static std::string FolderKey(const std::string& folderPath);
    // Replaces the desktop query (tests); an empty function restores it.
    void SetQueryForTests(Query query);

private:
    const IconTypeEntry* Lookup(const std::string& key, bool isFolder);
    int IconIndexFor(const std::vector<std::string>& names);

    mutable std::mutex mutex_;
    std::map<std::string, IconTypeEntry*> entries_;
    struct Owned {
        std::unique_ptr<IconTypeEntry> entry;
        std::string asked;  // the name the query was given
        bool folder = false;
    };
    std::deque<Owned> owned_;
    std::vector<std::vector<std::string>> iconNames_;
    std::map<std::vector<std::string>, int> iconIndexOf_;
    Query query_;
};

}  // namespace FileSelCtrl
