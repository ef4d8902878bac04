// The browser's top window: the left view and the right view next to each
// other with a draggable splitter between them, the skin and the shared
// pictures loaded for all panes.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "browser/views/CWndBaseContainer.h"
#include "browser/views/CWndLeftView.h"
#include "browser/views/SplitterLayout.h"

namespace FileSelCtrl {

class CFileVirtualNodeManager;
class CWndRightView;

class CFileSelCtrlContainer : public CWndBaseContainer {
public:
    static constexpr int kLeftViewId = 3021;
    static constexpr int kRightViewId = 3022;
    static constexpr int kPreviewRoom = 295;

    // Reads the skin of the configured language and, once per process, the
    // pictures of its folder; builds both panes.
    explicit CFileSelCtrlContainer(CFileVirtualNodeManager& manager, QWidget* parent = nullptr);
    ~CFileSelCtrlContainer() override;

    // 55, or more while the preview pane shows (the right view says so).
    void SetRightMinimum(int minimum) { rightMinimum_ = minimum; }

    int ClampSplitterPos(int position) override;
    void Relayout(bool userMoved, int position) override;
    void SetLeftCollapsed(bool collapse);
    void EnsurePreviewRoom();
    // Reads the skin file into the shared values and every pane; false, with
    // nothing changed, when the file cannot be read.
    bool LoadSkin(const std::filesystem::path& skinFile);
    void ReadSkin(const TiXmlElement* root) override;
    // Reads the skin file again (after a language change) and re-captions
    // the roots, the tabs, the trees, the lists, the preview and the tips.
    bool ReloadSkin(const std::filesystem::path& skinFile);
    // False while the browser is cleared or a scan adds files: the trees
    // ignore check clicks and refresh their captions by timer, the lists and
    // the view buttons are off.
    void EnableViews(bool enable);
    // The preview pane drops what it shows (a source's results go).
    void ResetPreview();
    // Both lists and the preview pane are emptied (all results go).
    void ResetViews();
    bool ShowSearchTab() { return left_->ShowSearchTab(CWndLeftView::kSearchTab); }
    bool CloseSearchTab() { return left_->CloseTab(CWndLeftView::kSearchTab); }

    // The browser's keyboard stops as they read: the tree tabs, the search
    // and view buttons beside them, the trees, the lists.
    std::vector<QWidget*> TabStops();

    CWndLeftView& LeftView() { return *left_; }
    CWndRightView& RightView() { return *right_; }

protected:
    void resizeEvent(QResizeEvent*) override { Relayout(false, 0); }
    void paintEvent(QPaintEvent*) override;

private:
    SplitterLayout Limits() const;

    CFileVirtualNodeManager& manager_;
    std::unique_ptr<CWndLeftView> left_;
    std::unique_ptr<CWndRightView> right_;
    int rightMinimum_ = SplitterLayout::kMinLeft;
    // Set once the user placed the splitter: it stays there from then on.
    bool splitterPlaced_ = false;
};

}  // namespace FileSelCtrl
