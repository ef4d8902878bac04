// The visible vertical scroll bar of the text and hex views: it tells its
// target (the preview dialog, else its parent) of every scroll event, and
// the target sets the position it decides.
#pragma once

#include <QScrollBar>

#include "platform/ui/MessageTarget.h"

namespace FileSelCtrl {

class CVscrollwnd : public QScrollBar {
public:
    explicit CVscrollwnd(QWidget* parent = nullptr);
    void SetTarget(platform::ui::MessageTarget* target) { target_ = target; }

private:
    void Forward(int code, int position);

    platform::ui::MessageTarget* target_ = nullptr;
};

}  // namespace FileSelCtrl
