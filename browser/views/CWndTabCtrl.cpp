/*
 * Draws a strip of tabs and turns mouse and keyboard input into picks and closes. The items are
 * owned by tabs_, selected_ points at one of them or is null, and focusedId_ marks the tab the
 * keyboard is on, which need not be the selected one. A pick changes the selection before pick_
 * runs. AddTab, RemoveTab and SelectTab run no callback, so the owner can use them from inside
 * one. A tab's state is 0 while pressed, 1 once selected, and 2 after it is released unpicked or
 * loses the selection.
 */
#include "browser/views/CWndTabCtrl.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <algorithm>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include "app/skin/ItemFocus.h"
#include "browser/views/BrowserSkin.h"

namespace FileSelCtrl {

using platform::ui::ToQColor;

CWndTabCtrl::CWndTabCtrl(std::function<void(int)> pick, std::function<void(int)> close, QWidget* parent)
    : CWndBaseContainer(kTrackLeave, parent), pick_(std::move(pick)), close_(std::move(close)) {
    const auto& tab = Skin().tab;
    font_ = QFont(QString::fromStdString(tab.font));
    font_.setPointSize(tab.fontPoints);
    font_.setWeight(tab.charWeight >= 700 ? QFont::Bold : QFont::Normal);
    // One stop of the Tab order; Left and Right pick the tab beside.
    setFocusPolicy(Qt::TabFocus);
}

int CWndTabCtrl::IndexOf(int id) const {
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i]->id == id) return static_cast<int>(i);
    return -1;
}

// Steps through the strip without picking, and leaves it past either end. With three tabs and the
// focus on the last, next gives index 3, so the base class looks for another widget.
bool CWndTabCtrl::focusNextPrevChild(bool next) {
    const int at = IndexOf(focusedId_);
    const int to = at + (next ? 1 : -1);
    if (hasFocus() && at >= 0 && to >= 0 && to < static_cast<int>(tabs_.size())) {
        focusedId_ = tabs_[static_cast<std::size_t>(to)]->id;
        update();
        return true;
    }
    return CWndBaseContainer::focusNextPrevChild(next);
}

void CWndTabCtrl::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    const bool left = key == Qt::Key_Left, right = key == Qt::Key_Right;
    const bool press = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    if ((!left && !right && !press) || e->modifiers() != Qt::NoModifier || tabs_.empty()) {
        CWndBaseContainer::keyPressEvent(e);
        return;
    }
    e->accept();
    // A focus id that no tab has counts as the first tab. Arrows stop at the ends: Right on index
    // 2 of three tabs gives clamp(3, 0, 2) = 2.
    const int at = std::max(IndexOf(focusedId_), 0);
    const int to = press ? at : std::clamp(at + (right ? 1 : -1), 0, static_cast<int>(tabs_.size()) - 1);
    const int id = tabs_[static_cast<std::size_t>(to)]->id;
    focusedId_ = id;
    update();
    // The selected tab is not picked again, so the owner is called only for a real change.
    if (tabs_[static_cast<std::size_t>(to)].get() == selected_) return;
    SelectTab(id, true);
    if (pick_) pick_(id);
}

void CWndTabCtrl::focusInEvent(QFocusEvent* e) {
    // Tab comes in on the first tab, Shift+Tab on the last, a click or the
    // program on the chosen one.
    if (!tabs_.empty()) {
        if (e->reason() == Qt::TabFocusReason) focusedId_ = tabs_.front()->id;
        else if (e->reason() == Qt::BacktabFocusReason) focusedId_ = tabs_.back()->id;
        else focusedId_ = selected_ != nullptr ? selected_->id : tabs_.front()->id;
    }
    update();
    CWndBaseContainer::focusInEvent(e);
}

void CWndTabCtrl::focusOutEvent(QFocusEvent* e) {
    update();
    CWndBaseContainer::focusOutEvent(e);
}

int CWndTabCtrl::Width(const TabItem& tab) const {
    return QFontMetrics(font_).horizontalAdvance(tab.caption) + kPadding + (tab.closable ? kClosePadding : 0);
}

// Places the tabs anew from their captions, each one pixel after the one before: if the first ends
// at 66, the second starts at 67.
void CWndTabCtrl::Layout() {
    int left = kFirstLeft;
    for (auto& tab : tabs_) {
        tab->left = left;
        tab->right = left + Width(*tab);
        left = tab->right + 1;
    }
}

bool CWndTabCtrl::AddTab(const QString& caption, int id, bool closable, bool repaintNow) {
    // Ids are unique, since lookup, selection and removal go by id; a second tab with the same id
    // is refused.
    if (Find(id)) return false;
    auto tab = std::make_unique<TabItem>();
    tab->caption = caption;
    tab->id = id;
    tab->closable = closable;
    tab->left = tabs_.empty() ? kFirstLeft : tabs_.back()->right + 1;
    tab->right = tab->left + Width(*tab);
    // The items sit behind unique_ptr, so selected_ stays valid when the vector grows.
    tabs_.push_back(std::move(tab));
    if (repaintNow) repaint();
    return true;
}

void CWndTabCtrl::SetTabTexts(const std::vector<QString>& captions) {
    // Captions go to the tabs by position, and the shorter list ends the loop. The new text widths
    // then shift the later tabs, hence the layout.
    for (std::size_t i = 0; i < tabs_.size() && i < captions.size(); ++i) tabs_[i]->caption = captions[i];
    Layout();
    update();
}

bool CWndTabCtrl::RemoveTab(int id, bool repaintNow) {
    for (auto it = tabs_.begin(); it != tabs_.end(); ++it) {
        if ((*it)->id != id) continue;
        const int shift = (*it)->right - (*it)->left;
        // The pointer must be dropped before the erase frees the item. Resetting the focus id as
        // well lets the next SelectTab move the keyboard's focus to the tab it selects, provided
        // no tab has id 0.
        if (selected_ == it->get()) selected_ = nullptr;
        if (focusedId_ == id) focusedId_ = 0;
        for (auto later = it + 1; later != tabs_.end(); ++later) {
            (*later)->left -= shift;
            (*later)->right -= shift;
        }
        tabs_.erase(it);
        if (repaintNow) repaint();
        return true;
    }
    return false;
}

// Returns false for an unknown id and for the tab already selected; nothing is repainted then.
bool CWndTabCtrl::SelectTab(int id, bool repaintNow) {
    for (auto& tab : tabs_) {
        if (tab->id != id || tab.get() == selected_) continue;
        if (selected_) selected_->state = 2;
        tab->state = 1;
        selected_ = tab.get();
        if (IndexOf(focusedId_) < 0) focusedId_ = id;
        repaintNow ? repaint() : update();
        return true;
    }
    return false;
}

const CWndTabCtrl::TabItem* CWndTabCtrl::Find(int id) const {
    for (const auto& tab : tabs_)
        if (tab->id == id) return tab.get();
    return nullptr;
}

void CWndTabCtrl::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    bool changed = false;
    for (auto& tab : tabs_) {
        const bool hover = tab->InArea(p);
        const bool closeHover = hover && tab->InCloseZone(p);
        changed = changed || hover != tab->hover || closeHover != tab->closeHover;
        tab->hover = hover;
        tab->closeHover = closeHover;
    }
    if (changed) repaint();
    // The base class notes the move; without this call leaveEvent would not reach OnMouseLeft and
    // the hover colour would stay.
    CWndBaseContainer::mouseMoveEvent(e);
}

void CWndTabCtrl::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    for (auto& tab : tabs_) {
        if (tab->InArea(p) && tab.get() != selected_) {
            // A press only marks the tab and the release decides, so sliding off before letting go
            // cancels the pick.
            tab->state = 0;
            repaint();
        }
    }
}

void CWndTabCtrl::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    int picked = -1;
    bool close = false;
    for (auto& tab : tabs_) {
        // A press does not give the selected tab state 0, so its close zone is tested on the
        // release alone.
        if (tab.get() == selected_ && tab->InArea(p) && tab->InCloseZone(p)) {
            picked = tab->id;
            close = true;
        } else if (tab->state == 0) {
            tab->state = 2;
            if (!tab->InArea(p)) continue;
            picked = tab->id;
            close = tab->InCloseZone(p);
            // A release on the close mark of an unselected tab closes it without selecting it
            // first.
            if (!close) {
                if (selected_) selected_->state = 2;
                tab->state = 1;
                selected_ = tab.get();
            }
        }
    }
    repaint();
    // The callbacks run after the loop because close_ can lead to RemoveTab, which erases from the
    // vector walked above.
    if (picked < 0) return;
    if (close) {
        if (close_) close_(picked);
    } else if (pick_) {
        pick_(picked);
    }
}

void CWndTabCtrl::OnMouseLeft() {
    // Stopping at the first hovered tab is enough as long as the tab areas do not overlap.
    for (auto& tab : tabs_) {
        if (!tab->hover) continue;
        tab->hover = tab->closeHover = false;
        repaint();
        return;
    }
}

void CWndTabCtrl::paintEvent(QPaintEvent*) {
    const BrowserSkin& skin = Skin();
    const int w = width(), h = height();
    QPainter p(this);
    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0, ToQColor(skin.commandTop));
    fill.setColorAt(1, ToQColor(skin.commandBottom));
    p.fillRect(rect(), fill);
    const QColor border = ToQColor(skin.tab.itemBorder);
    p.setPen(border);
    p.drawLine(6, h - 1, 0, h - 1);
    p.drawLine(0, h - 1, 0, 0);
    p.drawLine(0, 0, w - 1, 0);
    // The bottom border is drawn in parts: here the stretch right of the last tab, and in the loop
    // a piece under each unselected tab. The selected tab gets a thicker line a little higher
    // instead.
    p.drawLine(w - 1, h - 1, tabs_.empty() ? 6 : tabs_.back()->right + 1, h - 1);
    p.setFont(font_);
    const QColor selectedText = ToQColor(skin.tab.captionSelected), normalText = ToQColor(skin.tab.captionNormal);
    for (const auto& tab : tabs_) {
        if (tab.get() == selected_) {
            p.setPen(QPen(QColor(117, 126, 136), 3));
            p.drawLine(tab->left, h - 3, tab->right - 1, h - 3);
            p.setPen(selectedText);
        } else {
            p.setPen(border);
            p.drawLine(tab->left - 1, h - 1, tab->right, h - 1);
            p.setPen(tab->hover ? selectedText : normalText);
        }
        p.drawText(QRect(QPoint(tab->left + 1, 3), QPoint(tab->right - 1, h - 1)), Qt::AlignCenter, tab->caption);
        if (tab->closable) {
            p.setPen(tab->closeHover ? selectedText : normalText);
            // For a tab whose right edge is 100, the cross spans x 88 to 94 and y 10 to 16.
            p.drawLine(tab->right - 12, 10, tab->right - 6, 16);
            p.drawLine(tab->right - 6, 10, tab->right - 12, 16);
        }
        // The keyboard's focus: a dotted frame around its tab.
        if (hasFocus() && tab->id == focusedId_)
            UiCtrl::DrawFocusFrame(p, QRect(QPoint(tab->left + 1, 3), QPoint(tab->right - 2, h - 5)));
    }
}

}  // namespace FileSelCtrl
