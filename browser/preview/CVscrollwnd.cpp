/*
 * Translates the scroll bar's actions into kMsgVScroll messages, with the scroll code in wParam
 * and the position in lParam. They are posted, so the receiver handles them after the bar's own
 * handling has returned.
 */
#include "browser/preview/CVscrollwnd.h"

#include "browser/preview/PreviewMessages.h"

namespace FileSelCtrl {

namespace ui = platform::ui;

CVscrollwnd::CVscrollwnd(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    setTracking(true);
    // Qt emits this when sliderPosition() has already moved but value() has not, so the slider
    // position is what gets forwarded.
    QObject::connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        int code = -1;
        switch (action) {
            case SliderSingleStepSub: code = kLineUp; break;
            case SliderSingleStepAdd: code = kLineDown; break;
            case SliderPageStepSub: code = kPageUp; break;
            case SliderPageStepAdd: code = kPageDown; break;
            case SliderToMinimum: code = kTop; break;
            case SliderToMaximum: code = kBottom; break;
            case SliderMove: code = kThumbTrack; break;
            default: break;
        }
        // The bar moves as asked; the target then sets where it stays.
        if (code >= 0) Forward(code, sliderPosition());
    });
    QObject::connect(this, &QAbstractSlider::sliderReleased, this, [this] { Forward(kEndScroll, value()); });
}

void CVscrollwnd::Forward(int code, int position) {
    // An explicit target wins over the parent widget; with neither, the message is dropped.
    ui::MessageTarget* to = target_ != nullptr ? target_ : ui::AsMessageTarget(parentWidget());
    if (to != nullptr) ui::PostMessage(to, kMsgVScroll, static_cast<ui::WParam>(code), static_cast<ui::LParam>(position));
}

}  // namespace FileSelCtrl
