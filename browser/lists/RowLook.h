// How a list row looks wherever it is drawn: the name's colour (compressed
// blue, encrypted green), whether the file is deleted, and its type icon.
#pragma once

#include <QColor>
#include <QPixmap>

namespace FileSelCtrl {

class FileList_Item;

QColor NameColor(const FileList_Item& row);
bool IsDeletedFile(const FileList_Item& row);
// The row's icon at the size (type icon, else a folder icon).
QPixmap RowIcon(const FileList_Item& row, int size);
// The mark drawn over the icon of a deleted file.
void DrawDeletedMark(QPainter& painter, QPoint at);
// The warning drawn over the icon of a file that will not come back whole
// (unreadable sectors, or records that say it is incomplete): a triangle of
// kDamageMarkSize pixels whose top left is `at`.
inline constexpr int kDamageMarkSize = 10;
void DrawDamageMark(QPainter& painter, QPoint at);
// The mark drawn over the icon of a file that is "not checked" (its place is
// guessed and no check settled its bytes): a blue disc with a question mark,
// of kDamageMarkSize pixels whose top left is `at`.
inline constexpr QRgb kNotCheckedMarkColor = 0xFF2F6FC0;
void DrawNotCheckedMark(QPainter& painter, QPoint at);

}  // namespace FileSelCtrl
