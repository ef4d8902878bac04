// The strip above the right view's lists with the four view buttons near its
// right end: large icons, details, details with the preview pane, and the
// file-name search. The right view owns it and switches it on and off.
#pragma once

#include <QFont>
#include <array>

#include "browser/bars/CButtonEx.h"
#include "browser/views/CWndBaseContainer.h"

namespace FileSelCtrl {

// What the strip's buttons ask of the right view.
class IRightCommandHost {
public:
    virtual void ShowPreviewPane(bool show) = 0;
    // True shows the report list, false the icon view.
    virtual void ShowReportView(bool report) = 0;
    // Runs the file-name search dialog modally.
    virtual void RunSearchDialog() = 0;

protected:
    ~IRightCommandHost() = default;
};

class CWndRightCommand : public CWndBaseContainer {
public:
    enum Command : int { kIconView = 4011, kReportView = 4012, kPreviewView = 4013, kSearch = 4014 };
    // wParam nonzero: report list with the preview pane and the buttons on;
    // 0: report list alone, only "Details" on. Returns 1.
    static constexpr unsigned kMsgEnableButtons = 2080;
    enum UsageEvent : int { kUsageIconView = 8481, kUsagePreviewView = 8482, kUsageReportView = 8483 };

    explicit CWndRightCommand(IRightCommandHost* host, QWidget* parent = nullptr);
    ~CWndRightCommand() override;

    // Creates the buttons with their pictures, "Details" selected.
    bool Create(QWidget* parent, const QRect& rect, int controlId) override;

    // The right view's list font for every button and tip, and the tips'
    // texts from the skin (again after a language change).
    void SetButtonTexts(const QFont& listFont);
    // Sends kMsgEnableButtons to the strip.
    void SendEnableButtons(bool enable);
    void SetLeftCollapsed(bool collapsed) { leftCollapsed_ = collapsed; }

    // "RightCommand" "ButtonPos".
    void ReadSkin(const TiXmlElement* root) override;
    void WriteSkin(TiXmlElement* root) override;

    platform::ui::LResult OnMessage(unsigned msg, platform::ui::WParam w, platform::ui::LParam l) override;

    // The button of a command id (kIconView .. kSearch).
    CButtonEx& Button(int command);
    // Where the button of a command goes in a strip of the size.
    static QRect ButtonRect(int command, QSize strip);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void OnCommand(int id);
    // Marks the one selected view button and clears the other two.
    void SelectView(int command);
    void PlaceButtons();

    IRightCommandHost* host_;
    bool leftCollapsed_ = false;
    std::array<CButtonEx, 4> buttons_;  // in command order, kIconView first
};

}  // namespace FileSelCtrl
