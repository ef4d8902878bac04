/*
 * Derives a row's appearance from its record's properties and its type entry, and paints the small
 * marks laid over the icon. A row without a record or properties gets the default text colour and
 * counts as not deleted. Each mark saves and restores the painter, so it can be drawn between
 * other steps without disturbing their pen, brush or antialiasing.
 */
#include "browser/lists/RowLook.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include "browser/lists/ListLook.h"
#include "browser/model/CFileSelIconManager.h"
#include "browser/model/FileList_Item.h"
#include "browser/views/IconPictures.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"

namespace FileSelCtrl {

namespace {

IFileProperties* PropsOf(const FileList_Item& row) { return row.record ? row.record->GetProperties() : nullptr; }

}  // namespace

// Compression is tested first, so a file that is both compressed and encrypted shows blue.
QColor NameColor(const FileList_Item& row) {
    if (IFileProperties* props = PropsOf(row)) {
        const unsigned attributes = props->GetAttributes();
        if (attributes & kAttrCompressed) return QColor(0, 0, 255);
        if (attributes & kAttrEncrypted) return QColor(0, 160, 0);
    }
    return platform::ui::ToQColor(Look().charColor);
}

// The lowest bit of the state marks a deleted file; the other bits are ignored here.
bool IsDeletedFile(const FileList_Item& row) {
    IFileProperties* props = PropsOf(row);
    return props != nullptr && (props->GetState() & 1) != 0;
}

// Without a type entry, or when its icon is null, the application style's standard icon is used: a
// file icon for file rows, a folder icon for the others.
QPixmap RowIcon(const FileList_Item& row, int size) {
    if (row.typeEntry != nullptr) {
        const QIcon icon = IconForIndex(row.typeEntry->iconIndex, !row.IsFileRow());
        if (!icon.isNull()) return icon.pixmap(size, size);
    }
    const QStyle* style = QApplication::style();
    return style->standardIcon(row.IsFileRow() ? QStyle::SP_FileIcon : QStyle::SP_DirIcon).pixmap(size, size);
}

void DrawDeletedMark(QPainter& painter, QPoint at) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(QColor(210, 40, 40));
    pen.setWidth(2);
    painter.setPen(pen);
    painter.drawLine(at, at + QPoint(7, 7));
    painter.drawLine(at + QPoint(7, 0), at + QPoint(0, 7));
    painter.restore();
}

void DrawDamageMark(QPainter& painter, QPoint at) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int n = kDamageMarkSize;
    // With a size of 10 the apex is at (5, 0) and the base runs from (0, 10) to (10, 10), relative
    // to the given point. The exclamation mark's stroke then spans y 3 to 6, with its dot at y 8.
    const QPointF corners[3] = {QPointF(at.x() + n / 2.0, at.y()), QPointF(at.x() + n, at.y() + n),
                                QPointF(at.x(), at.y() + n)};
    painter.setPen(QPen(QColor(150, 80, 0), 1));
    painter.setBrush(QColor(242, 161, 34));
    painter.drawPolygon(corners, 3);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawLine(QPointF(at.x() + n / 2.0, at.y() + 3), QPointF(at.x() + n / 2.0, at.y() + n - 4));
    painter.drawPoint(QPointF(at.x() + n / 2.0, at.y() + n - 2));
    painter.restore();
}

void DrawNotCheckedMark(QPainter& painter, QPoint at) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int n = kDamageMarkSize;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(kNotCheckedMarkColor));
    painter.drawEllipse(QRectF(at.x(), at.y(), n, n));
    // The question mark: a hook over a dot.
    painter.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    const double cx = at.x() + n / 2.0;
    // Qt counts arc angles in sixteenths of a degree, with negative spans running clockwise. The
    // hook starts at the left, passes over the top and the right and ends at the bottom centre, y
    // 1.8 + 3.6 = 5.4, exactly where the short stem begins.
    painter.drawArc(QRectF(cx - 2, at.y() + 1.8, 4, 3.6), 180 * 16, -270 * 16);
    painter.drawLine(QPointF(cx, at.y() + 5.4), QPointF(cx, at.y() + 6.4));
    painter.drawPoint(QPointF(cx, at.y() + 8.2));
    painter.restore();
}

}  // namespace FileSelCtrl
