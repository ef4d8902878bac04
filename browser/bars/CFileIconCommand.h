// The thin bar above the icon view with the "Select all" check box: a click
// on the box checks or unchecks every file of the icon view. The box is a Tab
// stop: the focus is a frame around it, Space presses it as a click does.
#pragma once

#include <QFont>
#include <QRect>
#include <atomic>
#include <string>

#include "browser/views/CWndBaseContainer.h"
#include "platform/ui/ColorRef.h"

namespace FileSelCtrl {

// The bar's skin values; the right view reads them with the list part of the
// skin ("FileListCtrl": the "HeaderCtrl" font and the "IconView" element).
struct SelectAllBarSkin {
    std::string font = "Arial";
    int fontPoints = 10, charSet = 1, charWeight = 400;
    platform::ui::ColorRef charColor = platform::ui::Rgb(139, 138, 138);
    std::string selectAll = "Select all";
    int height = 35;
    platform::ui::ColorRef background1 = platform::ui::Rgb(243, 243, 243);
    platform::ui::ColorRef background2 = platform::ui::Rgb(249, 249, 249);
    platform::ui::ColorRef border = platform::ui::Rgb(236, 236, 236);
};
// Process-wide, read on the user-interface thread.
SelectAllBarSkin& SelectAllSkin();
// Reads the "IconView" element's keys (a missing element keeps the values).
void ReadIconViewSkin(const TiXmlElement* iconView, SelectAllBarSkin& skin);

// What the box's click asks of the right view.
class ISelectAllHost {
public:
    virtual void CheckAllIcons(bool checked) = 0;

protected:
    ~ISelectAllHost() = default;
};

class CFileIconCommand : public CWndBaseContainer {
public:
    enum State : int { kUnchecked = 1, kChecked = 3 };
    static constexpr int kCheckLeft = 20;
    static constexpr int kCheckSize = 12;
    static constexpr int kTextIndent = 37;

    explicit CFileIconCommand(ISelectAllHost* host, QWidget* parent = nullptr);

    // Builds the font and the box rectangle from the skin.
    bool Create(QWidget* parent, const QRect& rect, int controlId) override;

    // 1 or 3. Nothing when unchanged or while the box is not enabled.
    // Callable from the row filler's thread: the repaint is queued.
    void SetCheckState(int state);
    void SetClickable(bool clickable) { clickable_ = clickable; }
    // False first shows the box unchecked, then locks it.
    void EnableCheck(bool enable);
    void RecreateFont();

    int CheckState() const { return checkState_; }
    QRect CheckRect() const { return checkRect_; }
    // The box for a bar of the height.
    static QRect CheckRectFor(int barHeight);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void RepaintSoon();
    // Checks or unchecks every file, while the box takes presses.
    void PressBox();

    ISelectAllHost* host_;
    QFont font_;
    QRect checkRect_;
    std::atomic<int> checkState_{kUnchecked};
    std::atomic<bool> clickable_{false};
    std::atomic<bool> checkEnabled_{true};
};

}  // namespace FileSelCtrl
