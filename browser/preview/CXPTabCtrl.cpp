/*
 * Keeps two indexes apart: the tab shown, which QTabBar holds, and focused_, the tab under the
 * keyboard's frame, which differs from it while Tab walks along the strip. focusInEvent sets
 * focused_, and focusNextPrevChild and keyPressEvent move it. A key that chooses a tab goes
 * through setCurrentIndex, so it reaches the parent by the same currentChanged handler as a mouse
 * click. paintEvent draws the whole strip from both indexes.
 */
#include "browser/preview/CXPTabCtrl.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "app/ResourceManager.h"
#include "app/skin/ItemFocus.h"
#include "browser/preview/PreviewMessages.h"
#include "platform/ui/MessageTarget.h"

namespace FileSelCtrl {

namespace ui = platform::ui;

namespace {

QFont CaptionFont(int weight) {
    QFont font(QString::fromUtf8(FontFaceName));
    font.setPixelSize(14);
    font.setWeight(weight >= 700 ? QFont::Bold : QFont::Normal);
    return font;
}

}  // namespace

CXPTabCtrl::CXPTabCtrl(QWidget* parent) : QTabBar(parent), captionFont_(CaptionFont(400)) {
    setDrawBase(false);
    setExpanding(false);
    QObject::connect(this, &QTabBar::currentChanged, this, [this](int now) {
        // currentChanged gives only the new index, so the former one is kept here. It is stored
        // before the return below, so that the first tab added, -1 to 0, is recorded without a
        // message.
        const int before = previous_;
        previous_ = now;
        // Tabs being added or removed are no user's choice.
        if (before < 0 || now < 0 || before == now || parentWidget() == nullptr) return;
        parentWidget()->update();
        ui::SendMessage(parentWidget(), kMsgTabSelectionChanged, static_cast<ui::WParam>(now), 0);
    });
}

int CXPTabCtrl::SelectedWeight(int languageIndex) { return languageIndex == 1 ? 400 : 700; }

QSize CXPTabCtrl::tabSizeHint(int index) const {
    // Fixed-width tabs: the owner sets the width through the minimum size hint.
    const QSize hint = QTabBar::tabSizeHint(index);
    return {std::max(hint.width(), minimumTabWidth_), 27};
}

// Tab moves the frame inside the strip until it would leave it: with 3 tabs and the frame on 2,
// index 3 is out of range and Qt moves the focus on.
bool CXPTabCtrl::focusNextPrevChild(bool next) {
    const int to = focused_ + (next ? 1 : -1);
    if (hasFocus() && focused_ >= 0 && to >= 0 && to < count()) {
        focused_ = to;
        update();
        return true;
    }
    return QTabBar::focusNextPrevChild(next);
}

void CXPTabCtrl::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    const bool press = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool left = key == Qt::Key_Left, right = key == Qt::Key_Right;
    if ((!press && !left && !right) || e->modifiers() != Qt::NoModifier || count() == 0) {
        QTabBar::keyPressEvent(e);
        return;
    }
    e->accept();
    // focused_ can be -1 or lie past the end after tabs were removed, so it is clamped before use.
    // The arrows stop at the ends; a disabled tab takes the frame but is not shown.
    const int at = std::clamp(focused_, 0, count() - 1);
    focused_ = press ? at : std::clamp(at + (right ? 1 : -1), 0, count() - 1);
    update();
    if (isTabEnabled(focused_)) setCurrentIndex(focused_);
}

void CXPTabCtrl::focusInEvent(QFocusEvent* e) {
    // Tab comes in on the first tab, Shift+Tab on the last, anything else on
    // the one shown.
    if (e->reason() == Qt::TabFocusReason) focused_ = 0;
    else if (e->reason() == Qt::BacktabFocusReason) focused_ = count() - 1;
    else focused_ = currentIndex();
    QTabBar::focusInEvent(e);
    update();
}

void CXPTabCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(222, 222, 222));
    p.fillRect(QRect(0, 0, width(), std::min(30, height())), QColor(246, 246, 246));
    const int selected = currentIndex();
    const QFont bold = CaptionFont(SelectedWeight(ResourceManager::GetInstance()->LanguageIndex()));
    auto draw = [&](int i) {
        const QRect r = tabRect(i).adjusted(2, 1, 0, 2);
        const bool on = i == selected;
        p.setFont(on ? bold : captionFont_);
        p.setPen(on ? QColor(26, 26, 26) : QColor(67, 67, 67));
        // Placed as the strip always placed it: from the tab's middle, not centred on the text.
        const int x = r.left() + r.width() / 2 - 10;
        const int y = r.height() / 2 - 3;
        p.drawText(QPoint(x, y + p.fontMetrics().ascent() / 2), tabText(i).left(255));
    };
    for (int i = 0; i < count(); ++i)
        if (i != selected) draw(i);
    if (selected >= 0) draw(selected);
    // focused_ is checked against count() again, as removing tabs does not adjust it.
    if (hasFocus() && focused_ >= 0 && focused_ < count())
        UiCtrl::DrawFocusFrame(p, tabRect(focused_).adjusted(2, 2, -2, -2));
}

}  // namespace FileSelCtrl
