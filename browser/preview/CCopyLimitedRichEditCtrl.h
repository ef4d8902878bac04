// The read-only rich view of the rich-text preview: the user reads and
// scrolls, but can neither select (mouse, Shift, Ctrl+A) nor copy or drag the
// text out, and gets no context menu offering either.
#pragma once

#include <QTextEdit>

namespace FileSelCtrl {

class CCopyLimitedRichEditCtrl : public QTextEdit {
public:
    explicit CCopyLimitedRichEditCtrl(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
};

}  // namespace FileSelCtrl
