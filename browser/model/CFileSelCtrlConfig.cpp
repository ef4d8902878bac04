/*
 * Resolves the language set of the resource folder from an index kept in an ini file. The shared
 * instance is created on first use and reads the index once; later changes update memory and file
 * together.
 */
#include "browser/model/CFileSelCtrlConfig.h"

#include "platform/os/Paths.h"
#include "platform/os/Profile.h"

namespace FileSelCtrl {

CFileSelCtrlConfig& CFileSelCtrlConfig::GetInstance() {
    static CFileSelCtrlConfig config(platform::ProgramDir() / "Res");
    return config;
}

const char* CFileSelCtrlConfig::SubfolderOf(int index) {
    static const char* const kFolders[6] = {"Eng", "Jpn", "Ger", "Fra", "Spa", "Por(Br)"};
    return index >= 0 && index < 6 ? kFolders[index] : "";
}

CFileSelCtrlConfig::CFileSelCtrlConfig(std::filesystem::path resourceFolder)
    : resourceFolder_(std::move(resourceFolder)) {
    // The ini path is built from the resource folder, which must be set by now. The fallback index
    // 0 selects "Eng".
    index_ = platform::ProfileGetInt(GetIniPath(), "Language", "Id", 0);
    subfolder_ = SubfolderOf(index_);
}

std::filesystem::path CFileSelCtrlConfig::GetLanguageFolder() const {
    return subfolder_.empty() ? resourceFolder_ : resourceFolder_ / subfolder_;
}

bool CFileSelCtrlConfig::SetLanguage(int index) {
    if (index == index_) return false;
    index_ = index;
    platform::ProfileWriteInt(GetIniPath(), "Language", "Id", index);
    // An index outside the table is stored and written but leaves the subfolder alone: going from
    // 2 to 9 keeps "Ger" for this run.
    if (index >= 0 && index < 6) subfolder_ = SubfolderOf(index);
    return true;
}

}  // namespace FileSelCtrl
