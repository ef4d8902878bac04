/*
 * Shows a scrolling column of volume tiles, painted on an off-screen image of the whole list from
 * which the visible part is copied to the window. Tiles keep fixed content coordinates, so
 * scrolling changes only scrollPos_, and mouse points are moved into content coordinates before
 * hit testing. Adding or removing tiles lays the list out again through OnSize, which sizes the
 * image and the scroll bar and returns the view to the top. Clicks on tiles come back as messages,
 * are checked against the tiles present and passed to the parent, which keeps the selection.
 */
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "app/ResourceManager.h"
#include "platform/ui/Canvas.h"
#include "wizard/pages/SelHardDiskWnd.h"
#include "wizard/pages/TileTexts.h"
#include "wizard/pages/WizardShared.h"

namespace UiCtrl {

using namespace platform::ui;
using List = SelHardDiskWnd::PartitionContainerWnd;

namespace {
constexpr unsigned kWmVScroll = 0x0115;
constexpr int kSbLineUp = 0;
constexpr int kSbLineDown = 1;
constexpr int kSbPageUp = 2;
constexpr int kSbPageDown = 3;
constexpr int kSbThumbTrack = 5;
}  // namespace

List::PartitionContainerWnd() : UiSdkWndBase("PartitionContainerWnd", 0, 0, CS_DBLCLKS) {}

List::~PartitionContainerWnd() { RemoveAll(); }

int List::Create(QWidget* parent, int left, int top, int right, int bottom, unsigned style) {
    if (scrollBar_ == nullptr) {
        scrollBar_ = new QScrollBar(Qt::Vertical, this);
        scrollBar_->hide();
        scrollBar_->setSingleStep(kTileRow);
        // The view moves through this one handler: dragging the bar, OnVScroll and FocusRow end in
        // a new bar value, which is copied to scrollPos_ here. OnSize blocks the signal and resets
        // both sides itself.
        QObject::connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int value) {
            if (value == scrollPos_) return;
            scrollPos_ = value;
            update();
        });
    }
    return UiSdkWndBase::Create(parent, left, top, right, bottom, style | WS_VISIBLE);
}

LResult List::WindowProc(unsigned msg, WParam wParam, LParam lParam) {
    switch (msg) {
        // The base would lay out again on a double click and lose the scroll
        // position the click refers to.
        case WM_LBUTTONDBLCLK: return OnDoubleClick(wParam, lParam);
        case kWmVScroll: return OnVScroll(static_cast<int>(LowWord(wParam)), static_cast<int>(HighWord(wParam)));
        // lParam carries the tile's serial, because wParam may point to a tile that was deleted
        // while the message was queued.
        case kMsgTileSelected:
            return OnTileClicked(reinterpret_cast<VolumeItem*>(wParam), static_cast<std::uint64_t>(lParam));
        // Reported as erased: OnPaint fills the window itself.
        case WM_ERASEBKGND: return 1;
        default: return DefWndProc(msg, wParam, lParam);
    }
}

int List::ClientWidth() const { return HasScrollBar() ? width() - scrollBar_->width() : width(); }

List::VolumeItem* List::Tile(int row) const { return dynamic_cast<VolumeItem*>(Item(KeyOfRow(row))); }

int List::FocusedRow() const {
    // The remembered id is one more than its row and counts only while a tile stands there, since
    // RemoveAll does not reset focus_ itself. Otherwise the selected tile is the starting point.
    if (focus_.CurrentId() > 0 && Tile(focus_.CurrentId() - 1) != nullptr) return focus_.CurrentId() - 1;
    for (int row = 0; row < GetCount(); ++row)
        if (const VolumeItem* tile = Tile(row); tile != nullptr && tile->IsSelected()) return row;
    return -1;
}

bool List::FocusRow(int row) {
    VolumeItem* tile = Tile(row);
    if (tile == nullptr || !tile->IsEnabled()) return false;
    focus_.Set(KeyOfRow(row));
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
    // The row in view: the scroll bar moves by whole rows.
    const Rect r = tile->GetRect();
    if (HasScrollBar()) {
        // A tile's top lies one pixel below its row's start, so top - 1 brings the view to the row
        // boundary.
        if (r.top < scrollPos_) scrollBar_->setValue(r.top - 1);
        else if (r.bottom > scrollPos_ + height()) scrollBar_->setValue(r.bottom - height());
    }
    tile->Select();
    update();
    return true;
}

void List::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) && e->modifiers() == Qt::NoModifier && GetCount() > 0) {
        const int at = FocusedRow();
        // With no row to start from, either arrow goes to row 0. At the ends the row stays: of 5
        // tiles, Down on row 4 gives clamp(5, 0, 4) = 4. A disabled tile stops the move, as
        // FocusRow refuses it, yet the key still counts as handled.
        const int to = at < 0 ? 0 : std::clamp(at + (e->key() == Qt::Key_Down ? 1 : -1), 0, GetCount() - 1);
        FocusRow(to);
        e->accept();
        return;
    }
    UiSdkWndBase::keyPressEvent(e);
}

List::VolumeItem* List::AddTile(const std::string& title, const std::string& fileSystem,
                                const std::string& freeSpace, float usedPercent, int kind,
                                const PartitionEntry* entry) {
    const int row = GetCount();
    auto tile = std::make_unique<VolumeItem>();
    tile->Init(this, KeyOfRow(row), 0, 65, kTileRow * row + 1, 880, kTileRow * row + 36);
    tile->Set(title, fileSystem, freeSpace, usedPercent, kind, entry);
    VolumeItem* added = tile.get();
    // The tile must be in items_ before the two calls below, which count and measure the tiles
    // found there. The list owns it; the returned pointer is good until RemoveAll.
    items_[KeyOfRow(row)] = std::move(tile);
    FitColumns();
    OnSize(0, 0);
    return added;
}

// Gives all tiles the same columns, wide enough for the longest text of each kind, so they line up
// down the list. Titles measuring 120 and 95 pixels ask for a column of 122.
void List::FitColumns() {
    const QFont font = ResourceManager::GetInstance()->GetFont(15, 500, 0);
    const auto widthOf = [&](const std::string& text) {
        if (text.empty()) return 0;
        // A pixel or two over the measure: the ellipsis is drawn only when a text does not fit.
        return Canvas::MeasureText(font, text, Rect{0, 0, 0, 0}, DT_CALCRECT | DT_SINGLELINE | 0x0800).Width() + 2;
    };
    int title = 0, fileSystem = 0, freeSpace = 0, tileWidth = 0;
    for (int row = 0; row < GetCount(); ++row) {
        const VolumeItem* tile = Tile(row);
        if (tile == nullptr) continue;
        title = std::max(title, widthOf(tile->Title()));
        fileSystem = std::max(fileSystem, widthOf(tile->FileSystemText()));
        freeSpace = std::max(freeSpace, widthOf(tile->FreeSpaceText()));
        tileWidth = std::max(tileWidth, tile->GetRect().Width());
    }
    const VolumeItem::Columns columns = VolumeItem::FitColumns(tileWidth, title, fileSystem, freeSpace);
    for (int row = 0; row < GetCount(); ++row)
        if (VolumeItem* tile = Tile(row)) tile->SetColumns(columns);
    update();
}

void List::RemoveAll() {
    UiSdkWndBase::OnMouseLeave(0, 0);  // the hovered tile is about to go
    contentHeight_ = 0;
    items_.clear();
    OnSize(0, 0);
}

int List::OnSize(WParam wParam, LParam lParam) {
    const int clientHeight = height();
    // One row more than the tiles. In a window four rows high, 3 tiles just fit, while 4 need five
    // rows and bring up the bar.
    const int needed = kTileRow * (GetCount() + 1);
    contentHeight_ = std::max(needed, clientHeight);
    scrollPos_ = 0;
    rangeMax_ = contentHeight_ - kTileRow;
    if (scrollBar_ != nullptr) {
        const bool show = needed > clientHeight && GetCount() > 2;
        // Positions run to the range's end less one page, as scroll bars count.
        scrollBar_->blockSignals(true);
        // The last position puts the last tile's top at the top of the view: 10 tiles needing more
        // than the window make a content of 11 rows, so the maximum is 9 rows plus 1 pixel, where
        // row 9 begins.
        scrollBar_->setRange(0, std::max(0, rangeMax_ - kTileRow + 1));
        scrollBar_->setPageStep(kTileRow);
        scrollBar_->setValue(0);
        scrollBar_->blockSignals(false);
        const int barWidth = scrollBar_->sizeHint().width();
        scrollBar_->setGeometry(width() - barWidth, 0, barWidth, clientHeight);
        scrollBar_->setVisible(show);
    }
    // At least one pixel wide, since a QImage of zero width is null and OnPaint would draw
    // nothing.
    const int w = std::max(1, ClientWidth());
    content_ = QImage(w, std::max(clientHeight, contentHeight_) + kTileRow, QImage::Format_RGB32);
    return UiSdkWndBase::OnSize(wParam, lParam);
}

int List::OnVScroll(int code, int trackPosition) {
    if (!HasScrollBar()) return 0;
    int position = scrollPos_;
    switch (code) {
        case kSbLineUp:
        case kSbPageUp: position -= kTileRow; break;
        case kSbLineDown:
        case kSbPageDown: position += kTileRow; break;
        case kSbThumbTrack: position = trackPosition; break;
        default: return 0;
    }
    scrollBar_->setValue(position);  // clamps, and moves the view when it changed
    return 0;
}

int List::OnMouseWheel(WParam wParam, LParam) {
    if (contentHeight_ <= height()) return 1;
    // The high word is signed: 0xFF88 reads as -120 and scrolls down. Each wheel message moves one
    // row, however large its delta.
    const int delta = static_cast<std::int16_t>(HighWord(wParam));
    PostMessage(kWmVScroll, static_cast<WParam>(delta > 0 ? kSbLineUp : kSbLineDown), 0);
    return 1;
}

// Window point to content point: y 10 with the view scrolled by 80 is y 90 in the list.
LParam List::ToContent(LParam lParam) const {
    return MakeLParam(PointX(lParam), PointY(lParam) + scrollPos_);
}

int List::OnMouseMove(WParam wParam, LParam lParam) {
    setFocus(Qt::MouseFocusReason);
    const LParam point = ToContent(lParam);
    const auto* tile = dynamic_cast<const VolumeItem*>(HitTest(items_, PointX(point), PointY(point)));
    // Empty space, and a tile without an entry, such as one for a disk still waited for, clear the
    // tip.
    const QString tip = tile != nullptr && tile->Entry() != nullptr
                            ? QString::fromStdString(TileToolTip(*tile->Entry()))
                            : QString();
    if (toolTip() != tip) setToolTip(tip);
    return UiSdkWndBase::OnMouseMove(wParam, point);
}

int List::OnLButtonDown(WParam wParam, LParam lParam) { return UiSdkWndBase::OnLButtonDown(wParam, ToContent(lParam)); }

int List::OnLButtonUp(WParam wParam, LParam lParam) { return UiSdkWndBase::OnLButtonUp(wParam, ToContent(lParam)); }

int List::OnDoubleClick(WParam, LParam lParam) {
    setFocus(Qt::MouseFocusReason);
    const LParam point = ToContent(lParam);
    UiItem* hit = HitTest(items_, PointX(point), PointY(point));
    auto* tile = dynamic_cast<VolumeItem*>(hit);
    if (tile == nullptr || !tile->IsEnabled()) return 0;
    tile->SetState(kStatePressed, nullptr);
    // The page learns of the selection before the scan command, whatever
    // is still queued from the first click.
    tile->SetSelected(true);
    // The list itself goes along in lParam, as the page compares it with its two groups to learn
    // which one was clicked.
    platform::ui::SendMessage(parentWidget(), kMsgTileSelected, reinterpret_cast<WParam>(tile), reinterpret_cast<LParam>(this));
    platform::ui::PostMessage(parentWidget(), WM_COMMAND, static_cast<WParam>(kCmdScan), 0);
    update();
    return 0;
}

int List::OnTileClicked(VolumeItem* tile, std::uint64_t serial) {
    for (int row = 0; row < GetCount(); ++row) {
        VolumeItem* now = Tile(row);
        // The pointer is only compared until it matches a living tile, never followed before that.
        // The serial then tells a new tile that took the address of a deleted one from the tile
        // that was clicked.
        if (now == nullptr || now != tile || now->Serial() != serial) continue;
        platform::ui::SendMessage(parentWidget(), kMsgTileSelected, reinterpret_cast<WParam>(now),
                                  reinterpret_cast<LParam>(this));
        return 0;
    }
    return 0;
}

int List::DrawBackground(Canvas&) { return 0; }

int List::OnPaint(Canvas& dc) {
    if (content_.isNull()) return 1;
    {
        // The inner block ends this painter before the image is copied to the window below.
        QPainter p(&content_);
        Canvas mem(p);
        mem.FillRect(Rect{0, 0, content_.width(), content_.height()}, Rgb(255, 255, 255));
        DrawBackground(mem);
        DrawAll(items_, mem);
        // Drawn after the tiles so that they do not cover the focus mark.
        if (hasFocus()) focus_.Draw(items_, mem);
    }
    dc.FillRect(Rect{0, 0, width(), height()}, Rgb(255, 255, 255));  // the column left of the copy
    dc.Painter().drawImage(QPoint(1, 0), content_, QRect(0, scrollPos_, ClientWidth(), height()));
    return 1;
}

}  // namespace UiCtrl
