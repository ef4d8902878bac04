/*
 * Draws the report list's column header and turns mouse and key input into check-all and sort
 * requests to its IHeaderOwner. The mouse handlers feed RunEvent, which moves the sortable items
 * through their hover states and returns the clicked column; the release handler then asks the
 * owner to sort. Space and a press on the box meet in PressCheckBox. Painting and hit testing
 * share the same items and section rectangles, so a state change needs a viewport update to show.
 * Items find their section by column number; a section without an item stays plain background, and
 * the box is dead until EnableChecks(true).
 */
#include "browser/lists/CHeaderCtrlEx.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <cmath>

#include "app/skin/ItemFocus.h"
#include "browser/lists/ListLook.h"
#include "browser/lists/ListPainting.h"
#include "browser/views/WaitGuards.h"

namespace FileSelCtrl {

namespace {

constexpr int kCheckImageWidth = 16;
constexpr int kDividerMargin = 4;

QColor C(platform::ui::ColorRef c) { return platform::ui::ToQColor(c); }

}  // namespace

CHeaderCtrlEx::CHeaderCtrlEx(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // Clicks and looks are handled by RunEvent and DrawItem, so the base class's own are switched
    // off. Dragging a divider stays with the base class.
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    setMinimumSectionSize(kMinColumnWidth);
    setMouseTracking(true);
    // Moves without a button must arrive here: kDown acts only on a column whose hover is already
    // 1, and a plain move sets that.
    viewport()->setMouseTracking(true);
    setFont(SkinFont());
    // Tab stops at the box; a click on the header leaves the focus where it is.
    setFocusPolicy(Qt::TabFocus);
}

QFont CHeaderCtrlEx::SkinFont() {
    const auto& skin = Look().header;
    QFont font(QString::fromStdString(skin.font));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Points turn into pixels at 72 to the inch: 9 points at 96 dpi give 9 * 96 / 72 = 12 pixels.
    // Without a screen 96 dpi is assumed, and the result is at least 1 because Qt rejects a pixel
    // size of 0.
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(skin.fontPoints * dpi / 72.0))));
    // Integer division drops the last digit (455 becomes 450); the limits then turn a weight of 0
    // into 100.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(skin.charWeight / 10 * 10, 100, 900)));
    return font;
}

void CHeaderCtrlEx::AddItem(const QString& caption, int column, bool hasCheckBox, bool sortable) {
    HeaderItem item;
    item.column = column;
    item.hasCheckBox = hasCheckBox;
    item.sortable = sortable;
    item.caption = caption;
    items_.push_back(item);
    viewport()->update();
}

void CHeaderCtrlEx::SetItemTexts(const QStringList& captions) {
    // Captions are matched by the order of the AddItem calls. Surplus captions are ignored, and
    // items without a new one keep the old.
    for (std::size_t i = 0; i < items_.size() && i < static_cast<std::size_t>(captions.size()); ++i)
        items_[i].caption = captions[static_cast<int>(i)];
    setFont(SkinFont());
    viewport()->update();
}

void CHeaderCtrlEx::SetCheckState(int state) {
    // While the box is unavailable new states are dropped, not remembered for later.
    if (!checkAvailable_) return;
    for (HeaderItem& item : items_) {
        if (!item.hasCheckBox) continue;
        if (item.check != state) {
            item.check = state;
            viewport()->update(SectionRect(item.column));
        }
        return;
    }
}

void CHeaderCtrlEx::SetCheckAvailable(bool available) {
    // The box must be unchecked before the flag is cleared, since SetCheckState does nothing once
    // it is false. After the box becomes available again it stays at 1 until a new state is set or
    // it is pressed.
    if (!available) SetCheckState(1);
    checkAvailable_ = available;
}

void CHeaderCtrlEx::ClearSortMark() {
    for (HeaderItem& item : items_) {
        if (item.sort == 0) continue;
        item.sort = 0;
        viewport()->update(SectionRect(item.column));
        // Stopping at the first mark is enough: a release in RunEvent clears the mark of the other
        // sortable columns, so at most one is set. The owner is not told.
        return;
    }
}

void CHeaderCtrlEx::SetHeight(int height) {
    // The negative start value of fixedHeight_ marks the first call. A later height reaches only
    // sizeHint, while the widget keeps the size fixed here.
    const bool first = fixedHeight_ < 0;
    fixedHeight_ = height;
    if (first) {
        setFixedHeight(height);
        updateGeometry();
    }
}

CHeaderCtrlEx::HeaderItem* CHeaderCtrlEx::CheckBoxItem() {
    for (HeaderItem& item : items_)
        if (item.hasCheckBox) return &item;
    return nullptr;
}

bool CHeaderCtrlEx::CanCheck(const HeaderItem& item) const {
    return item.hasCheckBox && checksEnabled_ && checkAvailable_;
}

void CHeaderCtrlEx::PressCheckBox(HeaderItem& item) {
    // A partly checked box (2) goes to 3, as an unchecked one does; only 3 goes back to 1.
    item.check = item.check == 3 ? 1 : 3;
    if (owner_) {
        CSimpleWaitCursor wait;
        // RunEvent may still be looping over items_ here, so the owner must not call AddItem from
        // CheckAll: growing the vector would invalidate the loop and this item reference.
        owner_->CheckAll(item.check == 3);
    }
}

int CHeaderCtrlEx::CheckState() const {
    for (const HeaderItem& item : items_)
        if (item.hasCheckBox) return item.check;
    return 1;
}

const CHeaderCtrlEx::HeaderItem* CHeaderCtrlEx::Item(int column) const {
    // The pointer leads into items_ and holds only until the next AddItem.
    for (const HeaderItem& item : items_)
        if (item.column == column) return &item;
    return nullptr;
}

QRect CHeaderCtrlEx::SectionRect(int column) const {
    // An unknown column gives an empty rectangle, which contains no point and is skipped in
    // painting, so items may exist before their sections do.
    if (column < 0 || column >= count()) return {};
    return QRect(sectionViewportPosition(column), 0, sectionSize(column), viewport()->height());
}

QRect CHeaderCtrlEx::CheckBoxRect(int column) const {
    const QRect section = SectionRect(column);
    if (section.isEmpty()) return {};
    // Centred vertically, 15 pixels in from the section's left edge. The click test uses this
    // rectangle too, so the drawn box and the sensitive area move together.
    return QRect(section.left() + 15, section.top() + (section.height() - kCheckBoxSize) / 2, kCheckBoxSize,
                 kCheckBoxSize);
}

QSize CHeaderCtrlEx::sizeHint() const {
    QSize hint = QHeaderView::sizeHint();
    hint.setHeight(fixedHeight_ > 0 ? fixedHeight_ : std::max(hint.height(), 24));
    return hint;
}

int CHeaderCtrlEx::RunEvent(Event event, QPoint pos, bool buttonDown, bool& changed) {
    int clicked = -1;
    for (HeaderItem& item : items_) {
        if (!item.sortable) continue;
        const bool inside = SectionRect(item.column).contains(pos);
        switch (event) {
            case Event::kMove:
                if (inside && item.hover == 0) {
                    // Entering with the left button held gives 3, not 1, so a press begun
                    // elsewhere never becomes a click on this column. Leaving a pressed column and
                    // coming back with the button down also ends in 3.
                    item.hover = buttonDown ? 3 : 1;
                    changed = true;
                } else if (!inside && item.hover != 0) {
                    item.hover = 0;
                    changed = true;
                }
                break;
            case Event::kDown:
                if (!inside || item.hover != 1) break;
                changed = true;
                // A box press leaves hover at 1, so the release that follows is no click and does
                // not sort. When CanCheck refuses, the same spot presses the column like the rest
                // of it.
                if (CanCheck(item) && CheckBoxRect(item.column).contains(pos)) {
                    PressCheckBox(item);
                } else {
                    item.hover = 2;
                }
                break;
            case Event::kUp:
                if (inside) {
                    if (item.hover != 0) changed = true;
                    // Only a column pressed and not left since is clicked. Its mark goes 0 to 1,
                    // then 2, then 1 again.
                    if (item.hover == 2) {
                        clicked = item.column;
                        item.sort = item.sort == 1 ? 2 : 1;
                    }
                    item.hover = 0;
                } else if (item.sort != 0) {
                    item.sort = 0;
                    changed = true;
                }
                break;
            case Event::kLeave:
                if (item.hover != 0) {
                    item.hover = 0;
                    changed = true;
                }
                break;
        }
    }
    return clicked;
}

void CHeaderCtrlEx::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    pressInItem_ = true;
    // A press within 4 pixels of a section's right edge belongs to the divider: with an edge at
    // 200, x from 196 to 204 is left to the base class for resizing and neither presses nor sorts.
    for (int i = 0; i < count(); ++i) {
        const int right = sectionViewportPosition(i) + sectionSize(i);
        if (std::abs(pos.x() - right) <= kDividerMargin) pressInItem_ = false;
    }
    if (pressInItem_ && e->button() == Qt::LeftButton) {
        bool changed = false;
        RunEvent(Event::kDown, pos, true, changed);
        if (changed) viewport()->repaint();
    }
    QHeaderView::mousePressEvent(e);
}

void CHeaderCtrlEx::mouseMoveEvent(QMouseEvent* e) {
    bool changed = false;
    RunEvent(Event::kMove, e->position().toPoint(), (e->buttons() & Qt::LeftButton) != 0, changed);
    if (changed) viewport()->repaint();
    QHeaderView::mouseMoveEvent(e);
}

void CHeaderCtrlEx::mouseReleaseEvent(QMouseEvent* e) {
    if (pressInItem_ && e->button() == Qt::LeftButton) {
        bool changed = false;
        const int clicked = RunEvent(Event::kUp, e->position().toPoint(), false, changed);
        // repaint() draws at once, so the new arrow is visible before the owner starts sorting.
        if (changed) viewport()->repaint();
        if (clicked >= 0 && owner_) {
            const HeaderItem* item = Item(clicked);
            // Mark 1 asks for ascending order and mark 2 for descending.
            owner_->SortByColumn(item != nullptr && item->sort == 1, clicked);
        }
    }
    // Cleared on any release, so a release without its own press in a column is ignored.
    pressInItem_ = false;
    QHeaderView::mouseReleaseEvent(e);
}

void CHeaderCtrlEx::leaveEvent(QEvent* e) {
    bool changed = false;
    RunEvent(Event::kLeave, {}, false, changed);
    if (changed) viewport()->repaint();
    QHeaderView::leaveEvent(e);
}

void CHeaderCtrlEx::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier) {
        // Space is used up even when the box cannot be pressed, so it does not travel on to the
        // list.
        if (HeaderItem* item = CheckBoxItem(); item != nullptr && CanCheck(*item)) {
            PressCheckBox(*item);
            viewport()->repaint();
        }
        return;
    }
    // Return, Escape and the like are the window's (Return presses the
    // page's default button), never the list's under the header: the list
    // passes on what its header did not take.
    e->ignore();
}

void CHeaderCtrlEx::focusInEvent(QFocusEvent* e) {
    QHeaderView::focusInEvent(e);
    // The focus frame is painted in paintEvent, so gaining or losing the focus must redraw the
    // viewport.
    viewport()->update();
}

void CHeaderCtrlEx::focusOutEvent(QFocusEvent* e) {
    QHeaderView::focusOutEvent(e);
    viewport()->update();
}

void CHeaderCtrlEx::DrawItem(QPainter& p, const HeaderItem& item, const QRect& r) const {
    const auto& skin = Look().header;
    const int w = r.width();
    const int h = r.height();
    if (item.hover == 0) {
        p.fillRect(r, C(skin.normal));
        p.setPen(C(skin.itemBorder));
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        p.setPen(QColor(236, 236, 236));
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    } else {
        const QColor border = C(item.hover == 1 ? skin.itemBorder : skin.clickBorder);
        p.setPen(border);
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence w - 1
        // and h - 1 to stay inside the section.
        p.drawRect(r.left(), r.top(), w - 1, h - 1);
        p.fillRect(r.left() + 1, r.top() + 1, w - 2, h - 2, C(skin.hover));
        if (item.hover >= 2) {
            QLinearGradient band(0, r.top() + 1, 0, r.top() + 7);
            band.setColorAt(0, C(skin.clickBorder));
            band.setColorAt(1, C(skin.hover));
            p.fillRect(QRect(r.left() + 1, r.top() + 1, w - 2, 6), band);
        }
    }
    int captionLeft = r.left() + 6;
    if (item.hasCheckBox) {
        DrawCheckBox(p, CheckBoxRect(item.column), item.check);
        // The caption starts 32 pixels in, clear of the box. In an 80-pixel column at 0 it gets 79
        // - 32 = 47 pixels, 32 to 78, leaving pixel 79 to the divider line.
        captionLeft = r.left() + kCheckImageWidth + 16;
    }
    if (item.sort != 0) DrawSortArrow(p, QRect(r.left(), r.top(), w, 6), item.sort, C(skin.charColor));
    p.setPen(C(skin.charColor));
    p.drawText(QRect(captionLeft, r.top(), std::max(0, r.right() - captionLeft), h),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item.caption);
}

void CHeaderCtrlEx::paintEvent(QPaintEvent*) {
    // Everything is composed off screen and copied in one step. The inner block ends the buffer's
    // painter before the pixmap is drawn, and the fill comes first because a new pixmap has
    // undefined content.
    QPixmap buffer(viewport()->size());
    {
        QPainter p(&buffer);
        p.setFont(font());
        p.fillRect(buffer.rect(), C(Look().header.normal));
        for (const HeaderItem& item : items_) {
            const QRect r = SectionRect(item.column);
            if (!r.isEmpty()) DrawItem(p, item, r);
        }
    }
    QPainter screen(viewport());
    screen.drawPixmap(0, 0, buffer);
    if (count() > 0) {
        // Continues the bottom line across the free space right of the last column.
        const int lastRight = sectionViewportPosition(count() - 1) + sectionSize(count() - 1);
        if (lastRight < viewport()->width()) {
            screen.setPen(QColor(236, 236, 236));
            screen.drawLine(lastRight, viewport()->height() - 1, viewport()->width(), viewport()->height() - 1);
        }
    }
    if (const HeaderItem* box = CheckBoxItem(); box != nullptr && hasFocus()) {
        const QRect place = CheckBoxRect(box->column);
        // Drawn last, so that no column covers the frame.
        if (!place.isEmpty()) UiCtrl::DrawFocusFrame(screen, place.adjusted(-2, -2, 1, 1));
    }
}

}  // namespace FileSelCtrl
