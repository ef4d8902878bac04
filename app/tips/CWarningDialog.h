// The warning bar inside the preview dialog when a preview is incomplete: an
// icon, the warning text from the browser's skin file and a close button,
// which tells the preview dialog (message 2025) and closes the bar.
#pragma once

#include <QLabel>
#include <QPaintEvent>
#include <QWidget>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/MessageWindow.h"

class CMsBtn;

class CWarningDialog : public platform::ui::MessageWindow<QWidget> {
public:
    static constexpr int kCloseButton = 1005;
    static constexpr int kTextControl = 1007;
    static constexpr unsigned kClosedMessage = 2025;  // to the preview dialog
    static constexpr int kIconBitmap = 493;
    static constexpr int kCloseBitmap = 492;

    // `skinFile`: the browser's skin file, which holds the warning text.
    CWarningDialog(QWidget* parent, const std::string& skinFile);

    // Places icon, text and close button inside the client rectangle.
    void LayoutControls(const platform::ui::Rect& client);
    void OnCloseButton();

    QString Text() const;
    QLabel* TextLabel() const { return text_; }
    CMsBtn* CloseButton() const { return close_; }

    platform::ui::LResult OnMessage(unsigned msg, platform::ui::WParam wParam, platform::ui::LParam lParam) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
    CMsBtn* close_ = nullptr;
    QSize iconSize_{24, 24};
    QSize buttonSize_{28, 28};
};

// The text of PreviewWnd / first child / UncompletedWarning in a browser skin
// file, cut to 259 bytes at a character boundary; empty when anything is missing.
std::string ReadUncompletedWarningText(const std::string& skinFile);
