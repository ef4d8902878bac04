// The left pane of the browser: the tab strip over the path and file-type
// trees, and the search tab that hands the right side to the search results.
#pragma once

#include <functional>
#include <memory>

#include "browser/views/CFileTreeCtrl.h"
#include "browser/views/CWndBaseContainer.h"
#include "browser/views/CWndTabCtrl.h"

namespace FileSelCtrl {

class CFileVirtualNodeManager;

// The tree tab shown: 0 path, 1 type, 2 date (the trees and lists read it).
int ShownTreeIndex();

class CWndLeftView : public CWndBaseContainer {
public:
    enum TabType : int { kPathTab = 1, kTypeTab = 2, kDateTab = 3, kSearchTab = 4 };

    // collapse(true) lets the container give the whole width to the right
    // side while the search results show; collapse(false) restores it.
    CWndLeftView(CFileVirtualNodeManager& manager, std::function<void(bool)> collapse = {}, QWidget* parent = nullptr);
    ~CWndLeftView() override;

    void ShowTree(int type);
    bool ShowSearchTab(int type);
    bool CloseTab(int type);
    void RefreshTexts();
    bool IsCollapsed() const { return collapsed_; }
    // Called whenever the search tab is asked to close, also without one.
    void SetSearchClosedHook(std::function<void()> hook) { searchClosed_ = std::move(hook); }
    void SetCollapsed(bool collapsed) { collapsed_ = collapsed; }

    CWndTabCtrl& Tabs() { return *tabs_; }
    CFilePathTreeCtrl& PathTree() { return *path_; }
    CFileTypeTreeCtrl& TypeTree() { return *type_; }
    // The tree shown, or none while the search results show.
    CFileTreeCtrl* CurrentTree() const { return current_; }
    // The width at which the trees' shown rows need no cutting: the widest
    // row's measured text, icon, check box and indentation, with the frame
    // and a vertical scroll bar.
    int WantedWidth() const;
    // Runs `changed` (once per turn of the event loop) when the trees' shown
    // rows may want another width: rows added, renamed, opened or closed.
    void SetWantedWidthHook(std::function<void()> changed) { wantedWidthChanged_ = std::move(changed); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    CFileVirtualNodeManager& manager_;
    std::function<void(bool)> collapse_;
    std::function<void()> searchClosed_;
    std::unique_ptr<CWndTabCtrl> tabs_;
    std::unique_ptr<CFilePathTreeCtrl> path_;
    std::unique_ptr<CFileTypeTreeCtrl> type_;
    CFileTreeCtrl* current_ = nullptr;
    bool searchShown_ = false;
    int previousType_ = -1;
    bool collapsed_ = false;
    std::function<void()> wantedWidthChanged_;
    bool wantedWidthPending_ = false;

    void WatchRows(CFileTreeCtrl& tree);
};

}  // namespace FileSelCtrl
