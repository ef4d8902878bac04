// Helpers of the skin tests: mouse events sent straight to a widget, a
// recording shell, XML parsing and grabbing pixels.
#pragma once

#include <tinyxml.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ColorRef.h"
#include "platform/ui/Shell.h"

namespace skintest {

inline void Send(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
inline void Move(QWidget* w, QPoint p, Qt::MouseButtons held = Qt::NoButton) {
    Send(w, QEvent::MouseMove, p, Qt::NoButton, held);
}
inline void Press(QWidget* w, QPoint p) { Send(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
inline void Release(QWidget* w, QPoint p) { Send(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
inline void DoubleClick(QWidget* w, QPoint p) {
    Send(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
}
inline void Click(QWidget* w, QPoint p) {
    Move(w, p);
    Press(w, p);
    Release(w, p);
}
inline void Leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// Keeps the parsed document alive with the element.
struct Xml {
    TiXmlDocument doc;
    explicit Xml(const std::string& text) { doc.Parse(text.c_str()); }
    const TiXmlElement* Root() const { return doc.RootElement(); }
};

class RecordingShell : public platform::ui::Shell {
public:
    std::vector<std::string> urls;
    bool opens = true;  // false: as on a machine without a web browser
    RecordingShell() { platform::ui::SetShell(this); }
    ~RecordingShell() override { platform::ui::SetShell(nullptr); }
    bool OpenUrl(const std::string& url) override {
        urls.push_back(url);
        return opens;
    }
    bool OpenFolder(const std::string&) override { return true; }
};

inline platform::ui::ColorRef Pixel(const QImage& img, int x, int y) {
    return platform::ui::FromQColor(QColor(img.pixel(x, y)));
}

}  // namespace skintest
