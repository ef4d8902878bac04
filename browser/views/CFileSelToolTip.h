// The browser's own tooltip: a slightly transparent pop-up that shows one
// text near the mouse. Follow mode shows a fixed text once per stay of the
// mouse over the owner; hover mode asks the owner what to show. A long text
// wraps at half the screen's width, and the tip stays on the screen.
#pragma once

#include <QPoint>
#include <QPropertyAnimation>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace FileSelCtrl {

class TipTextLayout;

class CFileSelToolTip : public QWidget {
public:
    enum Mode : int { kHoverMode = 0, kFollowMode = 1 };
    enum Notification : int { kLeftToolRect = -518, kHovered = -519 };
    static constexpr int kHoverMs = 600;
    static constexpr int kOpacity = 200;  // of 255
    static constexpr int kSlideMs = 100;
    static constexpr int kMinWrapWidth = 320;  // a line's width on a small screen

    // The owner learns of hover and of the mouse leaving the rectangle of the
    // shown text; answering true keeps the tip visible.
    using Notify = std::function<bool(int code, QPoint ownerPos)>;

    CFileSelToolTip();
    ~CFileSelToolTip() override;

    // Watches the owner's mouse messages from now on.
    bool Create(QWidget* owner, int mode, const QString& text, Notify notify = {});
    void SetText(const QString& text) { text_ = text; }
    void SetFont(const QFont& f) { setFont(f); }
    // Shows text for rect (owner client coordinates; empty in follow mode) near the cursor.
    void Show(const QString& text, const QRect& rect);
    void ShowAt(const QString& text, const QRect& rect, QPoint cursor);
    void Hide();

    // Where a tip of the size opens for a cursor on the screen: below right
    // of the cursor, above or left of it where an edge is in the way, and
    // moved in from an edge it would still pass.
    static QPoint Place(QPoint cursor, QSize tip, const QRect& screen);
    // The widest a tip's line is on a screen that wide.
    static int WrapWidth(int screenWidth);
    // Where and how large the tip of the text opens, in the font, for a
    // cursor on the screen.
    static QRect Frame(const QString& text, const QFont& font, QPoint cursor, const QRect& screen);

    // Where the tip is, or is growing to while it slides in.
    QRect TargetRect() const;
    const QString& Text() const { return text_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void OnOwnerMouseMove(QPoint pos);

    QWidget* owner_ = nullptr;
    Notify notify_;
    bool tracking_ = false;
    QString text_;
    std::unique_ptr<TipTextLayout> layout_;  // of text_ as last shown
    QRect toolRect_;
    int mode_ = kHoverMode;
    bool shown_ = false;
    QPoint lastPos_;
    QTimer hover_;
    QPropertyAnimation slide_;
};

}  // namespace FileSelCtrl
