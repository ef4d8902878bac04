// An owner-drawn push button for dialogs made of real child controls: a state
// colour, one cell of a bitmap strip (normal, hover, pressed, disabled) and
// its caption; it turns to its hover look after the pointer rests on it for
// 10 ms, and can act as a check box.
#pragma once

#include <QAbstractButton>
#include <QTimer>
#include <array>

#include "platform/ui/Canvas.h"
#include "platform/ui/ColorRef.h"
#include "platform/ui/Picture.h"

class CMsBtn : public QAbstractButton {
public:
    // Cells and colours in this order.
    enum Look { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

    // `buttonStyle` with the bit of value 2 (check-box styles) makes a check box.
    explicit CMsBtn(QWidget* parent = nullptr, unsigned buttonStyle = 0);

    // The strip to draw (bitmap resource id, -1 for none) and its four cells.
    void SetBitmap(int bitmapId, const platform::ui::Rect& normal, const platform::ui::Rect& hover,
                   const platform::ui::Rect& pressed, const platform::ui::Rect& disabled);
    // Background normal, text normal, background hover, text hover, background
    // pressed, text pressed, background disabled, text disabled.
    void SetDefaultColors();
    // The dialog's id for this control: clicks post WM_COMMAND (id, BN_CLICKED)
    // to a parent that takes part in the message contract.
    void SetControlId(int id) { controlId_ = id; }

    bool IsButtonChecked() const { return checked_; }
    bool IsHovering() const { return hovering_; }
    // The cell the next paint uses.
    Look CurrentLook() const;

protected:
    virtual void DrawCaptionText(platform::ui::Canvas& dc, const QString& text, platform::ui::Rect rect);

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void OnMouseHover();
    void OnClicked();
    platform::ui::ColorRef Colour(bool text) const;

    bool hovering_ = false;
    bool pressed_ = false;
    bool normalLook_ = true;
    bool disabled_ = false;
    bool checkBox_ = false;
    bool checked_ = false;
    platform::ui::PicturePtr strip_;
    QPoint pressedOffset_{1, 1};
    std::array<platform::ui::ColorRef, 8> colours_{};
    int bitmapId_ = -1;
    std::array<platform::ui::Rect, 4> cells_{};
    QTimer hoverTimer_;
    bool inside_ = false;  // the pointer is over the button
    int controlId_ = 0;
};
