/*
 * Places the left view and the right side beside each other and leaves the gap between them as the
 * splitter. Resizing, dragging, uncollapsing and a new right side all go through Relayout, and
 * Limits takes the window and splitter widths afresh whenever a position is tested. Collapsing
 * bypasses Relayout and lets the left view float above the right side, which then fills the
 * window.
 */
#include "browser/views/CFileSelCtrlContainer.h"

#include <QPainter>

#include "browser/model/CFileVirtualNodeManager.h"
#include "browser/views/BrowserSkin.h"
#include "browser/views/CommandBand.h"

namespace FileSelCtrl {

CFileSelCtrlContainer::CFileSelCtrlContainer(CFileVirtualNodeManager& manager, QWidget* parent)
    : CWndBaseContainer(kVerticalSplitter, parent), manager_(manager) {
    left_ = std::make_unique<CWndLeftView>(manager, [this](bool collapse) { SetLeftCollapsed(collapse); }, this);
    left_->setObjectName(QString::number(kLeftViewId));
}

CFileSelCtrlContainer::~CFileSelCtrlContainer() = default;

void CFileSelCtrlContainer::SetRightView(QWidget* right) {
    right_ = right;
    if (right_) {
        right_->setParent(this);
        right_->setObjectName(QString::number(kRightViewId));
        // Qt hides a widget when its parent changes, so it has to be shown again.
        right_->show();
    }
    Relayout(false, 0);
}

SplitterLayout CFileSelCtrlContainer::Limits() const {
    return SplitterLayout{width(), Skin().splitterWidth, rightMinimum_};
}

int CFileSelCtrlContainer::ClampSplitterPos(int position) { return Limits().Clamp(position); }

void CFileSelCtrlContainer::Relayout(bool userMoved, int position) {
    const int w = width(), h = height();
    if (w <= 0 || h <= 0) return;
    if (userMoved) {
        if (!Limits().Accepts(position)) return;  // a refused drag keeps the layout
        splitterPos_ = position;
    } else if (splitterPos_ == 0) {
        splitterPos_ = SplitterLayout::kFirstPosition;
    }
    if (left_->IsCollapsed()) {
        if (right_) right_->setGeometry(0, 0, w, h - 1);
        return;
    }
    left_->setGeometry(0, 0, splitterPos_, h - 1);
    left_->show();
    const int s = Skin().splitterWidth;
    if (right_) right_->setGeometry(splitterPos_ + s, 0, w - splitterPos_ - s, h - 1);
}

void CFileSelCtrlContainer::SetLeftCollapsed(bool collapse) {
    if (collapse && !left_->IsCollapsed()) {
        if (right_) right_->setGeometry(0, 0, width(), height());
        left_->SetCollapsed(true);
        // Floats as a strip 500 pixels wide and one command band high; without the raise below,
        // the right side could cover it.
        left_->setGeometry(0, 0, 500, Skin().commandHeight);
        left_->raise();
    } else if (!collapse && left_->IsCollapsed()) {
        left_->SetCollapsed(false);
        Relayout(false, 0);
    }
}

void CFileSelCtrlContainer::EnsurePreviewRoom() {
    const int s = Skin().splitterWidth;
    // Leaves one pixel more than the minimum: at width 800 with a 1 pixel splitter the position
    // becomes 503 and 296 pixels remain. Limits may still refuse it.
    if (width() - splitterPos_ - s < kPreviewRoom) Relayout(true, width() - s - kPreviewRoom - 1);
}

bool CFileSelCtrlContainer::ReloadSkin(const std::filesystem::path& skinFile) {
    const bool loaded = LoadBrowserSkin(skinFile);
    // Runs after a failed load too; the skin then still holds its earlier values.
    manager_.RefreshCaptions();
    left_->RefreshTexts();
    return loaded;
}

void CFileSelCtrlContainer::EnableViews(bool enable) {
    left_->PathTree().SetReady(enable);
    left_->TypeTree().SetReady(enable);
}

void CFileSelCtrlContainer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), platform::ui::ToQColor(Skin().splitterColor));
    PaintCommandBand(p, width(), Skin().commandHeight);
}

}  // namespace FileSelCtrl
