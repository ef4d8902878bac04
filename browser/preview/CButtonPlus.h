// A push button painted from four built-in pictures (normal, hover, pressed,
// disabled) with its caption centred on top; it takes the size of its normal
// picture, widened where its caption needs more room, and a dotted frame
// while it has the keyboard's focus. The Recovery and Close buttons of the
// preview dialog.
#pragma once

#include <QPushButton>

#include "browser/preview/CMaskedBitmap.h"

namespace FileSelCtrl {

class CButtonPlus : public QPushButton {
public:
    // Built-in bitmap ids; 0 or a missing picture leaves that state to the
    // normal picture.
    CButtonPlus(int normal, int hover, int pressed, int disabled, QWidget* parent = nullptr);

    static constexpr int kTextMargin = 10;  // room left and right of the caption

    QSize GetBitmapSize() const { return normal_.Size(); }
    // Sets the caption and makes the button as wide as its picture, or as the
    // caption's measured width and the margins where that is wider.
    void SetCaption(const QString& text);
    // Gives two buttons that stand side by side one size, the larger width and
    // height of the two, so their captions share a baseline; their pictures
    // are stretched to it.
    static void MatchSizes(CButtonPlus& a, CButtonPlus& b);
    // The font the caption is drawn in.
    static QFont CaptionFont();
    bool IsHovering() const { return hovering_; }
    // The picture the next paint draws.
    const CMaskedBitmap& CurrentBitmap() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    CMaskedBitmap normal_, hover_, pressed_, disabled_;
    bool hovering_ = false;
};

}  // namespace FileSelCtrl
