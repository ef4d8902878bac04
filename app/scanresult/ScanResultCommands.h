// The user's save and load commands for scan results, as the results page and
// the main dialog run them: choose the file, run the progress dialog, tell
// the outcome. Saving never harms an existing file before the new one is
// complete, and the chosen path keeps its case.
#pragma once

#include <ctime>
#include <string>

class IResultBrowser;
class QWidget;

// Usage event of the save command.
inline constexpr int kUsageSaveScan = 8704;

// "<data folder>/SaveScan/<caption>_MM-DD-YYYY at HH_MM_SS" for the local
// time given; the caption becomes one path component.
std::string MakeDefaultScanSaveName(const std::string& caption, std::time_t when);

// Asks for a file (suggesting the default name), adds ".rsf" unless it ends
// in it in any case, saves the trees of `browser` (null: the scan driver's
// result tree) and tells "ExportOk" or "ExportFailed" unless cancelled.
// 0 when the file holds the results; -1 when no file was chosen, its folder
// cannot take it or the save was cancelled; -2 for a path too short
// ("ExportPathInvalid" shown for both); -3 when the save failed.
int SaveScanResultWithPrompts(QWidget* owner, IResultBrowser* browser, const std::string& caption);

// Loads the scan-result file into the scan driver and its result tree in the
// modal progress dialog. True when loaded; `cancelled` (may be null) tells
// whether the user cancelled. Shows no message.
bool LoadScanResultFile(QWidget* parent, const std::string& path, bool* cancelled);
