// What the main dialog hands to parts built beside it: loading a scan-result
// file into the results page. Installed at start-up; without it the import
// command reports a failed load.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace UiCtrl {

struct MainDialogHooks {
    // Loads the scan-result file at `path` into the browser (modal, with
    // `parent` as owner). True when loaded; `cancelled` set when the user
    // cancelled the load.
    std::function<bool(QWidget* parent, const std::string& path, bool* cancelled)> loadScan;
};

void SetMainDialogHooks(MainDialogHooks hooks);
MainDialogHooks GetMainDialogHooks();

}  // namespace UiCtrl
