// Questions that events have answered already (a "stop the scan?" asked
// while the scan ended) are closed rather than left for the user.
#pragma once

class QWidget;

namespace platform::ui {

// Ends, as cancelled, every dialog open over `owner`.
void CloseDialogsOver(QWidget* owner);

}  // namespace platform::ui
