// A screenshot of a window with the dialogs and message boxes open over it,
// each drawn where it stands, saved as `name` in the folder named by
// QV_SCREENSHOT_DIR; nothing without it. Offscreen, each top-level window is
// grabbed alone: this puts them together as the user sees them.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <initializer_list>

namespace wiztest {

inline void SaveShotOver(QWidget& base, std::initializer_list<QWidget*> over, const char* name) {
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    QPixmap shot = base.grab();
    QPainter painter(&shot);
    for (QWidget* top : over)
        if (top != nullptr) painter.drawPixmap(base.mapFromGlobal(top->mapToGlobal(QPoint(0, 0))), top->grab());
    painter.end();
    EXPECT_TRUE(shot.save(QDir(dir).filePath(name))) << name;
}

}  // namespace wiztest
