/*
 * Decodes a picture once into memory and paints it fitted to the window or at its own size, where
 * the base class's scroll bars choose the part shown. A load, a change of mode and a resize each
 * go through UpdateRanges, which brings bars, ranges and offset into line with the picture and the
 * window. paintEvent only reads that state. A moved bar comes back through OnHScrolled or
 * OnVScrolled, which store the new offset and ask for a repaint.
 */
#include "browser/preview/CImageWindow.h"

#include <QImageReader>
#include <QPainter>

#include "app/skin/ItemFocus.h"
#include "browser/preview/PreviewTexts.h"

namespace FileSelCtrl {

CImageWindow::CImageWindow(QWidget* parent) : CScrollWnd(parent), message_(GetPreviewText(PreviewText::NotSupport)) {
    // Qt no longer clears the background with this set, so paintEvent has to fill the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

bool CImageWindow::LoadPicture(const std::string& path) {
    // The old picture goes first, so a failed load leaves none and the message is painted instead.
    ReleasePicture();
    QImage decoded;
    {
        QImageReader reader(QString::fromStdString(path));
        reader.setAutoTransform(false);
        decoded = reader.read();
    }
    if (decoded.isNull() || decoded.width() == 0 || decoded.height() == 0) return false;
    picture_ = decoded.convertToFormat(QImage::Format_ARGB32);
    UpdateRanges();
    return true;
}

void CImageWindow::ReleasePicture() {
    picture_ = QImage();
    offset_ = QPoint();
}

void CImageWindow::UpdateRanges() {
    if (picture_.isNull()) return;
    const int w = picture_.width(), h = picture_.height();
    // A content size of -1 both ways tells the base to hide both bars, as a fitted picture has
    // nothing to scroll.
    SetContentSize(bestFit_ ? -1 : w, bestFit_ ? -1 : h);
    UpdateScrollBars();
    // Read only after UpdateScrollBars, because a shown bar takes its thickness off the view. A
    // picture 1000 wide in a view 400 wide then scrolls from 0 to 600.
    const QSize view = ViewSize();
    SetHorzPage(view.width());
    SetVertPage(view.height());
    SetHorzRange(w);
    SetVertRange(h);
    // A bar's range shrinks as the window grows: the offsets follow it.
    offset_ = QPoint(HorzBar().value(), VertBar().value());
}

void CImageWindow::SetBestFit(int mode) {
    bestFit_ = mode ? 1 : 0;
    UpdateRanges();
    update();
}

void CImageWindow::OnHScrolled(int position) {
    offset_.setX(position);
    update();
}

void CImageWindow::OnVScrolled(int position) {
    offset_.setY(position);
    update();
}

void CImageWindow::resizeEvent(QResizeEvent* e) {
    CScrollWnd::resizeEvent(e);
    UpdateRanges();
}

PicturePlacement CImageWindow::Placement() const {
    return PlacePicture(ViewSize(), picture_.size(), bestFit_ != 0, offset_);
}

void CImageWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QSize view = ViewSize();
    const QRect k(QPoint(0, 0), view);
    // Fills the bars' area too, while the text and the frame below keep to the view without the
    // bars.
    p.fillRect(rect(), Qt::white);
    if (picture_.isNull()) {
        p.setPen(Qt::black);
        p.drawText(k, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(message_));
    } else {
        const PicturePlacement at = Placement();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (at.scaled) {
            p.drawImage(at.dest, picture_);
        } else if (!at.dest.isEmpty()) {
            // At actual size only the source part that the offset selects is drawn.
            p.drawImage(at.dest, picture_, at.source);
        }
    }
    // The 3-D frame: light grey top and left, white bottom and right.
    p.setPen(QColor(232, 232, 232));
    p.drawLine(k.topLeft(), k.topRight());
    p.drawLine(k.topLeft(), k.bottomLeft());
    p.setPen(Qt::white);
    p.drawLine(k.bottomLeft(), k.bottomRight());
    p.drawLine(k.topRight(), k.bottomRight());
    // The keyboard's focus (the arrow keys move the picture).
    if (hasFocus()) UiCtrl::DrawFocusFrame(p, k.adjusted(1, 1, -2, -2));
}

void CImageWindow::focusInEvent(QFocusEvent* e) {
    CScrollWnd::focusInEvent(e);
    update();
}

void CImageWindow::focusOutEvent(QFocusEvent* e) {
    CScrollWnd::focusOutEvent(e);
    update();
}

}  // namespace FileSelCtrl
