// Qt Widgets run headless: a widget shows and can be grabbed to pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace {
class RedWidget : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(200, 10, 20));
    }
};
}  // namespace

TEST(DependencySmoke, WidgetShowsAndGrabsOffscreen) {
    RedWidget w;
    w.resize(40, 30);
    w.show();
    QImage img = w.grab().toImage();
    ASSERT_EQ(img.width(), 40);
    ASSERT_EQ(img.height(), 30);
    EXPECT_EQ(QColor(img.pixel(20, 15)), QColor(200, 10, 20));
}
