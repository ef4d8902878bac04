// Pictures for the icon cache's indices, on the user-interface thread: the
// desktop theme's icon when it has one, else a picture that ships with Qt.
#pragma once

#include <QIcon>

namespace FileSelCtrl {

QIcon IconForIndex(int index, bool folder);

}  // namespace FileSelCtrl
