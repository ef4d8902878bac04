#include "browser/model/PathIcons.h"

#include "browser/model/CFileSelCtrlConfig.h"
#include "browser/model/CFileSelIconManager.h"

namespace FileSelCtrl {

const IconTypeEntry* FolderIconEntry() {
    // A real folder of the program stands for every found folder.
    static const IconTypeEntry* entry =
        CFileSelIconManager::GetInstance().GetFolderTypeInfo(CFileSelCtrlConfig::GetInstance().GetLanguageFolder());
    return entry;
}

const IconTypeEntry* DriveIconEntry() {
    static const IconTypeEntry* entry = CFileSelIconManager::GetInstance().GetFolderTypeInfo("/");
    return entry;
}

int IconIndexOf(const IconTypeEntry* entry) { return entry ? entry->iconIndex : 0; }

}  // namespace FileSelCtrl
