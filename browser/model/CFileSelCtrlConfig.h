// Where the result browser finds its run-time files (Res/ beside the
// program) and which language set of them is in use.
#pragma once

#include <filesystem>
#include <string>

namespace FileSelCtrl {

class CFileSelCtrlConfig {
public:
    static CFileSelCtrlConfig& GetInstance();

    // Reads the language index from <resourceFolder>/Languange.ini.
    explicit CFileSelCtrlConfig(std::filesystem::path resourceFolder);
    virtual ~CFileSelCtrlConfig() = default;

    const std::filesystem::path& GetResourcePath() const { return resourceFolder_; }
    // The resource folder plus the language subfolder (the resource folder
    // itself while no known index was read).
    std::filesystem::path GetLanguageFolder() const;
    std::filesystem::path GetSkinFilePath() const { return GetLanguageFolder() / "FileSelCtrl.xml"; }
    std::filesystem::path GetIniPath() const { return resourceFolder_ / "Languange.ini"; }
    int GetLanguageIndex() const { return index_; }

    // False when the index is the current one; otherwise stores and writes it
    // (a failed write is not reported), sets the subfolder for 0..5 and
    // returns true.
    bool SetLanguage(int index);

    // The subfolder of a language index; empty for an unknown index.
    static const char* SubfolderOf(int index);

private:
    std::filesystem::path resourceFolder_;
    std::string subfolder_;
    int index_ = 0;
};

}  // namespace FileSelCtrl
