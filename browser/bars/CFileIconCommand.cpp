/*
 * Draws a bar with a check box and a caption, and passes the user's toggles to a host. Its look
 * comes from one skin object shared by all bars, which ReadIconViewSkin fills from XML. Clicks on
 * the box and the Space key go through PressBox, which informs the host; SetCheckState changes the
 * box from code without informing it.
 */
#include "browser/bars/CFileIconCommand.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <cmath>
#include <tinyxml.h>

#include "app/skin/ItemFocus.h"
#include "browser/views/BrowserPictures.h"
#include "browser/views/BrowserSkin.h"
#include "platform/ui/Font.h"
#include "platform/ui/HandOff.h"

namespace FileSelCtrl {

namespace ui = platform::ui;

namespace {
constexpr std::size_t kMaxSelectAll = 19;
}  // namespace

// Built on first use and returned by reference. Colours and caption are read at each paint, but
// the font and the box position are kept until Create runs again.
SelectAllBarSkin& SelectAllSkin() {
    static SelectAllBarSkin skin;
    return skin;
}

void ReadIconViewSkin(const TiXmlElement* e, SelectAllBarSkin& skin) {
    ReadSkinText(e, "SelectAll", skin.selectAll, kMaxSelectAll);
    ReadSkinInt(e, "Height", skin.height);
    ReadSkinColor(e, "crBG1", skin.background1);
    ReadSkinColor(e, "crBG2", skin.background2);
    ReadSkinColor(e, "crBorder", skin.border);
}

CFileIconCommand::CFileIconCommand(ISelectAllHost* host, QWidget* parent) : CWndBaseContainer(0, parent), host_(host) {
    RecreateFont();
    checkRect_ = CheckRectFor(SelectAllSkin().height);
    setFocusPolicy(Qt::TabFocus);
}

// Centres the box vertically. paintEvent does the same sum with the widget's real height, so the
// clickable area matches the picture when the bar is as high as the skin says.
QRect CFileIconCommand::CheckRectFor(int barHeight) {
    return QRect(kCheckLeft, (barHeight - kCheckSize) / 2, kCheckSize, kCheckSize);
}

bool CFileIconCommand::Create(QWidget* parent, const QRect& rect, int controlId) {
    CWndBaseContainer::Create(parent, rect, controlId);
    // Repeats the constructor's work so that a skin read in between takes effect.
    RecreateFont();
    checkRect_ = CheckRectFor(SelectAllSkin().height);
    return true;
}

void CFileIconCommand::RecreateFont() {
    const SelectAllBarSkin& skin = SelectAllSkin();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // Points to pixels: 9 points at 96 dpi gives 9 * 96 / 72 = 12. Without a screen, 96 dpi is
    // assumed.
    const int em = static_cast<int>(std::lround(skin.fontPoints * dpi / 72.0));
    font_ = ui::MakeFont(skin.font, -em, skin.charWeight, false);
    update();
}

// The exchange stores the new state and returns the old one in a single step, so an unchanged
// state causes no repaint. While the check is disabled, calls are ignored.
void CFileIconCommand::SetCheckState(int state) {
    if (!checkEnabled_ || checkState_.exchange(state) == state) return;
    RepaintSoon();
}

void CFileIconCommand::EnableCheck(bool enable) {
    // Must come before the flag is cleared, because SetCheckState refuses changes once the check
    // is disabled.
    if (!enable) SetCheckState(kUnchecked);
    checkEnabled_ = enable;
}

void CFileIconCommand::RepaintSoon() {
    // The row filler's thread sets the state at the end of a fill; the
    // widget itself is only ever painted on its own thread.
    if (QThread::currentThread() == thread()) {
        repaint();
    } else {
        platform::ui::InvokeHandedOff(this, [this] { repaint(); }, Qt::QueuedConnection);
    }
}

void CFileIconCommand::paintEvent(QPaintEvent*) {
    const SelectAllBarSkin& skin = SelectAllSkin();
    QPainter p(this);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, ui::ToQColor(skin.background1));
    fill.setColorAt(1, ui::ToQColor(skin.background2));
    p.fillRect(rect(), fill);
    p.setPen(ui::ToQColor(skin.border));
    p.drawLine(0, height() - 1, width(), height() - 1);
    // The state number doubles as the picture index.
    Pictures().checkState.Draw(p, checkState_, QPoint(kCheckLeft, (height() - kCheckSize) / 2));
    p.setFont(font_);
    p.setPen(ui::ToQColor(skin.charColor));
    const QRect text = rect().adjusted(kTextIndent, 0, 0, 0);
    const QString caption = QString::fromStdString(skin.selectAll);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(caption, Qt::ElideRight, text.width()));
    if (hasFocus()) UiCtrl::DrawFocusFrame(p, checkRect_.adjusted(-2, -2, 1, 1));
}

void CFileIconCommand::PressBox() {
    if (!clickable_ || !checkEnabled_) return;
    // Any state other than kChecked becomes kChecked. The box is stored and repainted before the
    // host is called, so it already shows the new state while the host works through its icons.
    const int next = checkState_ == kChecked ? kUnchecked : kChecked;
    checkState_ = next;
    repaint();
    if (host_) host_->CheckAllIcons(next == kChecked);
}

void CFileIconCommand::mousePressEvent(QMouseEvent* e) {
    // Acts on the press, not the release, and only inside the box; a click on the caption does
    // nothing here.
    if (e->button() == Qt::LeftButton && checkRect_.contains(e->position().toPoint())) PressBox();
    CWndBaseContainer::mousePressEvent(e);
}

void CFileIconCommand::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier) {
        // Space is used up here even when PressBox declines to act.
        PressBox();
        return;
    }
    CWndBaseContainer::keyPressEvent(e);  // on to the window
}

void CFileIconCommand::focusInEvent(QFocusEvent* e) {
    update();
    CWndBaseContainer::focusInEvent(e);
}

void CFileIconCommand::focusOutEvent(QFocusEvent* e) {
    update();
    CWndBaseContainer::focusOutEvent(e);
}

}  // namespace FileSelCtrl
