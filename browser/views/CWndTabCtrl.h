// The strip of tree tabs above the left view: "Path", "Type" and, after a
// search, a closable "Search" tab. Picks and close requests go to a handler
// (the left view). By the keyboard, every tab is a stop of the Tab order;
// Space or Return picks the focused tab, Left and Right pick the one beside.
#pragma once

#include <QFont>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "browser/views/CWndBaseContainer.h"

namespace FileSelCtrl {

class CWndTabCtrl : public CWndBaseContainer {
public:
    static constexpr int kFirstLeft = 6;
    static constexpr int kPadding = 20;       // beside the caption
    static constexpr int kClosePadding = 20;  // more on closable tabs

    struct TabItem {
        int state = 2;  // 0 pressed, 1 selected, 2 normal
        QString caption;
        int left = 0, right = 0;
        bool hover = false, closable = false, closeHover = false;
        int id = 0;
        bool InCloseZone(QPoint p) const { return closable && p.x() > right - 15 && p.x() < right - 5 && p.y() >= 8 && p.y() <= 16; }
        bool InArea(QPoint p) const { return p.x() > left && p.x() < right && p.y() > 3; }
    };

    // pick(id) after a click on a tab; close(id) after a click on its cross.
    CWndTabCtrl(std::function<void(int)> pick, std::function<void(int)> close, QWidget* parent = nullptr);

    bool AddTab(const QString& caption, int id, bool closable, bool repaintNow);
    void SetTabTexts(const std::vector<QString>& captions);
    bool RemoveTab(int id, bool repaintNow);
    bool SelectTab(int id, bool repaintNow);
    const TabItem* Find(int id) const;
    const std::vector<std::unique_ptr<TabItem>>& Tabs() const { return tabs_; }
    int SelectedId() const { return selected_ ? selected_->id : -1; }
    // The tab the keyboard's focus frame is on; 0 while the strip has no focus.
    int FocusedId() const { return hasFocus() ? focusedId_ : 0; }
    void OnMouseLeft() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // Each tab is a stop of the Tab order: Tab and Shift+Tab go from tab to
    // tab before they leave the strip.
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    int Width(const TabItem& tab) const;
    int IndexOf(int id) const;
    void Layout();

    std::vector<std::unique_ptr<TabItem>> tabs_;
    TabItem* selected_ = nullptr;
    int focusedId_ = 0;  // the tab the keyboard is on
    QFont font_;
    std::function<void(int)> pick_, close_;
};

}  // namespace FileSelCtrl
