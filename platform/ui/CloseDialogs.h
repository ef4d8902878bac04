// Questions that events have answered already (a "stop the scan?" asked
// while the scan ended) are closed rather than left for the user.
#pragma once

class QWidget;

namespace platform::ui {

// Ends, as cancelled, every modal dialog open over `owner` (windows shown
// beside it without a modal loop, such as the advert, stay).
void CloseDialogsOver(QWidget* owner);

}  // namespace platform::ui
