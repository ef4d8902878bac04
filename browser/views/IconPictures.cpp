/*
 * Tries an index's icon names in order and takes the first the theme can supply, else the style's
 * folder or file picture.
 */
#include "browser/views/IconPictures.h"

#include <QApplication>
#include <QStyle>

#include "browser/model/CFileSelIconManager.h"

namespace FileSelCtrl {

QIcon IconForIndex(int index, bool folder) {
    for (const std::string& name : CFileSelIconManager::GetInstance().IconNames(index)) {
        QIcon icon = QIcon::fromTheme(QString::fromStdString(name));
        if (!icon.isNull()) return icon;
    }
    // Without a style the result is a null icon.
    if (QApplication::style() == nullptr) return {};
    return QApplication::style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
}

}  // namespace FileSelCtrl
