// The browser's top window: the left view and the right side next to each
// other with a draggable splitter between them, the skin loaded for all panes.
#pragma once

#include <filesystem>
#include <memory>

#include "browser/views/CWndBaseContainer.h"
#include "browser/views/CWndLeftView.h"
#include "browser/views/SplitterLayout.h"

namespace FileSelCtrl {

class CFileVirtualNodeManager;

class CFileSelCtrlContainer : public CWndBaseContainer {
public:
    static constexpr int kLeftViewId = 3021;
    static constexpr int kRightViewId = 3022;
    static constexpr int kPreviewRoom = 295;

    explicit CFileSelCtrlContainer(CFileVirtualNodeManager& manager, QWidget* parent = nullptr);
    ~CFileSelCtrlContainer() override;

    // The right side (lists, preview pane, command bar) placed beside the left view.
    void SetRightView(QWidget* right);
    // 55, or more while the preview pane shows.
    void SetRightMinimum(int minimum) { rightMinimum_ = minimum; }

    int ClampSplitterPos(int position) override;
    void Relayout(bool userMoved, int position) override;
    void SetLeftCollapsed(bool collapse);
    void EnsurePreviewRoom();
    // Reads the skin file again (after a language change) and re-captions
    // the roots, the tabs and the trees.
    bool ReloadSkin(const std::filesystem::path& skinFile);
    // False while the browser is cleared or a scan adds files: the trees
    // ignore check clicks and refresh their captions by timer.
    void EnableViews(bool enable);
    bool ShowSearchTab() { return left_->ShowSearchTab(CWndLeftView::kSearchTab); }
    bool CloseSearchTab() { return left_->CloseTab(CWndLeftView::kSearchTab); }

    CWndLeftView& LeftView() { return *left_; }
    QWidget* RightView() const { return right_; }

protected:
    void resizeEvent(QResizeEvent*) override { Relayout(false, 0); }
    void paintEvent(QPaintEvent*) override;

private:
    SplitterLayout Limits() const;

    CFileVirtualNodeManager& manager_;
    std::unique_ptr<CWndLeftView> left_;
    QWidget* right_ = nullptr;
    int rightMinimum_ = SplitterLayout::kMinLeft;
};

}  // namespace FileSelCtrl
