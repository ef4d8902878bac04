// What the main dialog hands to parts built beside it: loading a scan-result
// file into the results page and opening the advert window. Installed at
// start-up; without them the import command reports a failed load and no
// advert is opened.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QWidget;
class ShowAdDlg;

namespace UiCtrl {

struct MainDialogHooks {
    // Loads the scan-result file at `path` into the browser (modal, with
    // `parent` as owner). True when loaded; `cancelled` set when the user
    // cancelled the load.
    std::function<bool(QWidget* parent, const std::string& path, bool* cancelled)> loadScan;
    // The advert window when the settings want one (null otherwise); the main
    // dialog keeps it until it closes itself.
    std::function<std::unique_ptr<ShowAdDlg>(QWidget* owner)> openAdvert;
};

void SetMainDialogHooks(MainDialogHooks hooks);
MainDialogHooks GetMainDialogHooks();

}  // namespace UiCtrl
