// The tab strip over the preview dialog's views: a flat grey strip with the
// tab captions only (the selected one dark and bold), which tells its parent
// of a changed selection with message 1034 (wParam: the new tab). By the
// keyboard every tab is a stop of the Tab order; Space or Return shows the
// focused tab, Left and Right the one beside.
#pragma once

#include <QTabBar>

namespace FileSelCtrl {

class CXPTabCtrl : public QTabBar {
public:
    explicit CXPTabCtrl(QWidget* parent = nullptr);
    // The selected caption's weight: bold, normal for the Japanese interface.
    static int SelectedWeight(int languageIndex);
    // Every tab is this wide (and 27 pixels high).
    void SetItemWidth(int width) {
        minimumTabWidth_ = width;
        updateGeometry();
    }

    // The tab the keyboard's focus frame is on; -1 while the strip has no focus.
    int FocusedIndex() const { return hasFocus() ? focused_ : -1; }

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    QSize tabSizeHint(int index) const override;

private:
    int previous_ = -1;
    int focused_ = -1;
    int minimumTabWidth_ = 0;
    QFont captionFont_;
};

}  // namespace FileSelCtrl
