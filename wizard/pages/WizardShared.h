// Values the wizard's pages and its step bar share across windows: where to
// post navigation commands, and whether the step bar's Next and Scan may be
// pressed (the bar reads these when it paints).
#pragma once

#include <QWidget>

#include "platform/ui/Messages.h"

namespace UiCtrl {

// Window handles stored by the pages' Create; null while a page does not exist.
inline QWidget* FileTypePageWindow = nullptr;
inline QWidget* LocationPageWindow = nullptr;
inline QWidget* StepBarWindow = nullptr;

// Set when item 100 of the file-type page was last used to choose everything.
inline int AllCategoriesToggle = 0;
// 1 while at least one file category is chosen: Next may be pressed.
inline unsigned char CategoryChosen = 1;
// 1 while the location page has a target to scan: Scan may be pressed.
inline unsigned char LocationScanReady = 0;

// Command numbers between the pages, the step bar and the main dialog.
inline constexpr int kCmdNext = 200;
inline constexpr int kCmdBack = 201;
inline constexpr int kCmdScan = 202;
inline constexpr int kCmdRefresh = 203;
// Posted to the step bar after a state change; it only repaints.
inline constexpr int kCmdStateChanged = 15;

// A tile of the location page was selected (wParam tile, lParam its list).
inline constexpr unsigned kMsgTileSelected = 0x1411;

// Forgets `window` wherever it is stored (a page's destructor).
inline void ForgetWizardWindow(QWidget* window) {
    if (FileTypePageWindow == window) FileTypePageWindow = nullptr;
    if (LocationPageWindow == window) LocationPageWindow = nullptr;
    if (StepBarWindow == window) StepBarWindow = nullptr;
}

}  // namespace UiCtrl
