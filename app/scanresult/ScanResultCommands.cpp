#include "app/scanresult/ScanResultCommands.h"

#include <unistd.h>

#include <filesystem>

#include "app/ResourceManager.h"
#include "app/scanresult/SaveRestoreScanResult.h"
#include "app/scanresult/ScanResultPath.h"
#include "app/skin/QMTMessageBox.h"
#include "platform/os/Log.h"
#include "platform/os/Paths.h"
#include "platform/os/Text.h"
#include "platform/os/UsageReport.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Prompts.h"

namespace fs = std::filesystem;

namespace {

// Whether a file can be written at the path, without creating, truncating or
// deleting anything there: its folder takes new files and an existing entry
// is a regular file.
bool CanSaveAt(const std::string& path) {
    std::error_code ec;
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec) || ::access(folder.c_str(), W_OK | X_OK) != 0) return false;
    const fs::file_status status = fs::symlink_status(target, ec);
    return !fs::exists(status) || fs::is_regular_file(status);
}

// Room left in a file name of 255 bytes for the time stamp and the extension.
constexpr std::size_t kCaptionBytes = 200;

std::string OneComponent(const std::string& caption) {
    std::string text = platform::CutUtf8(caption, kCaptionBytes);
    for (char& c : text)
        if (c == '/' || c == '\0') c = '_';
    if (text == "." || text == "..") text = "_";
    return text;
}

}  // namespace

std::string MakeDefaultScanSaveName(const std::string& caption, std::time_t when) {
    const fs::path folder = platform::DataDir() / "SaveScan";
    platform::EnsureDirectory(folder);
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "_%02d-%02d-%04d at %02d_%02d_%02d", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return (folder / (OneComponent(caption) + stamp)).string();
}

int SaveScanResultWithPrompts(QWidget* owner, IResultBrowser* browser, const std::string& caption) {
    platform::SendUsageEvent(kUsageSaveScan);
    const std::string suggested = MakeDefaultScanSaveName(caption, std::time(nullptr));
    WriteLog("save scan result, suggested %s\r\n", suggested.c_str());
    const std::optional<std::string> chosen = platform::ui::GetPrompts().SaveFileName(
        owner, LoadLangString("caption"), suggested, ScanResultFileFilter(LoadLangString("ScanResultFiles")));
    if (!chosen) return -1;
    if (chosen->size() < 2) {
        ShowMessageBox(owner, LoadLangString("ExportPathInvalid").c_str(), nullptr, platform::ui::MB_ICONWARNING);
        return -2;
    }
    const std::string path = WithScanResultExtension(*chosen);
    if (!CanSaveAt(path)) {
        ShowMessageBox(owner, LoadLangString("ExportPathInvalid").c_str(), nullptr, platform::ui::MB_ICONWARNING);
        return -1;
    }
    SaveRestoreScanResult dialog(owner, SaveRestoreScanResult::kExport);
    dialog.SetPath(path);
    dialog.SetBrowser(browser);
    dialog.DoModal();
    // Only a file that holds the results counts as saved: the questions
    // before results are dropped go on being asked after a cancel or a failure.
    if (dialog.Cancelled()) return -1;
    if (!dialog.Succeeded()) {
        ShowMessageBox(owner, LoadLangString("ExportFailed").c_str(), nullptr, platform::ui::MB_ICONWARNING);
        return -3;
    }
    ShowMessageBox(owner, LoadLangString("ExportOk").c_str(), nullptr, platform::ui::MB_ICONINFORMATION);
    return 0;
}

bool LoadScanResultFile(QWidget* parent, const std::string& path, bool* cancelled) {
    SaveRestoreScanResult dialog(parent, SaveRestoreScanResult::kImport);
    dialog.SetPath(path);
    dialog.DoModal();
    if (cancelled) *cancelled = dialog.Cancelled();
    return dialog.Succeeded();
}
