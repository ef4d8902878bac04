// The right pane of the browser: the command strip with the view buttons on
// top, the report list or the icon view (with its select-all bar) below it,
// and, when chosen, the preview pane right of the list behind a draggable
// splitter. It switches the three view modes, relays enable and check-box
// states to its children and reads the list part of the skin. Every call is
// made on the user-interface thread (the file views bring their workers'
// requests there first).
#pragma once

#include <QFont>
#include <functional>

#include "browser/bars/CFileIconCommand.h"
#include "browser/bars/CWndRightCommand.h"
#include "browser/lists/CFileIconCtrl.h"
#include "browser/lists/CFileListCtrl.h"
#include "browser/lists/IListViewOwner.h"
#include "browser/preview/CWndPreview.h"
#include "browser/views/CWndBaseContainer.h"

class CFileNode;

namespace FileSelCtrl {

class CWndRightView : public CWndBaseContainer,
                      public IRightCommandHost,
                      public ISelectAllHost,
                      public IListViewOwner {
public:
    enum ChildId : int { kCommandId = 3031, kReportId = 3032, kIconId = 3033, kSelectAllId = 3034, kPreviewId = 3035 };
    // lParam: the engine node of the previewed file to recover. Returns 0.
    static constexpr unsigned kMsgRecoverPreviewedFile = 2074;
    static constexpr int kMinListWidth = 55;
    static constexpr int kFirstPreviewWidth = 240;
    static constexpr int kRepaintTimer = 1;
    static constexpr int kRepaintDelayMs = 100;

    explicit CWndRightView(QWidget* parent = nullptr);
    ~CWndRightView() override;

    // Creates the children: report list shown ("Details"), no preview pane.
    bool Create(QWidget* parent, const QRect& rect, int controlId) override;

    // IRightCommandHost: the view modes and the search command.
    void ShowPreviewPane(bool show) override;
    void ShowReportView(bool report) override;
    void RunSearchDialog() override;

    void ShowPreviewRow(FileList_Item* row);
    void ResetPreview();
    // The browser clears its results: both lists empty, the pane too.
    void ResetViews();
    // False while the browser is cleared or busy; enabling shows the report
    // list with the preview pane (through the command strip's message).
    void EnableViews(bool enable);
    void SetHeaderCheckState(int state, const CFileSelListBase* list);
    void ShowAllChecked(bool checked);
    void SetLeftCollapsed(bool collapsed);
    // The room the container keeps for this view.
    int GetMinWidth() const;
    // After a language change: column captions, fonts, pane texts, tips.
    void RefreshTexts();
    // A found file's marks changed (a check of its bytes settled its guessed
    // place): its row in the list or icon view is drawn anew, and the preview
    // pane's facts say its state anew when it shows it. The preview pane's
    // check calls it; CFileSelCtrl::FileMarksChanged brings other threads'
    // calls here.
    void FileMarksChanged(CFileNode* record);

    // CWndBaseContainer
    int ClampSplitterPos(int position) override;
    void Relayout(bool userMoved, int position) override;
    void ReadSkin(const TiXmlElement* root) override;
    void WriteSkin(TiXmlElement* root) override;
    platform::ui::LResult OnMessage(unsigned msg, platform::ui::WParam w, platform::ui::LParam l) override;

    // ISelectAllHost
    void CheckAllIcons(bool checked) override;

    // IListViewOwner (the two file views)
    void ShowRowInPreview(FileList_Item* row) override { ShowPreviewRow(row); }
    void ClearPreview() override { ResetPreview(); }
    const FileList_Item* PreviewLoadingRow() const override { return preview_.GetCurrentItem(); }
    void PreviewListItem(FileList_Item* row) override;
    void PreviewFile(FileList_Item* row) override;
    void RecoverFile(CFileNode* record) override;
    void SetHeaderCheckState(int state) override;
    void SetHasRows(bool hasRows) override;
    QFont ListFont() const override { return listFont_; }

    // What the browser's host does: the preview dispatch for a row, the
    // recovery of one record (0 on success), the modal search dialog.
    void SetPreviewHandler(std::function<void(FileList_Item*)> handler);
    void SetRecoverHandler(std::function<int(CFileNode*)> handler) { recoverHandler_ = std::move(handler); }
    void SetSearchRunner(std::function<void()> runner) { searchRunner_ = std::move(runner); }

    CWndRightCommand& CommandStrip() { return command_; }
    CFileListCtrl& ReportList() { return report_; }
    CFileIconCtrl& IconView() { return icon_; }
    CFileIconCommand& SelectAllBar() { return selectAll_; }
    CWndPreview& PreviewPane() { return preview_; }
    bool IsPreviewShown() const { return previewShown_; }
    bool IsReportShown() const { return reportShown_; }
    int PreviewWidth() const { return previewWidth_; }

protected:
    void resizeEvent(QResizeEvent*) override { Relayout(false, 0); }
    void OnTimer(int id) override;

private:
    int CommandHeight() const;
    int BarHeight() const;

    CWndRightCommand command_;
    CFileListCtrl report_;
    CFileIconCtrl icon_;
    CWndPreview preview_;
    CFileIconCommand selectAll_;
    bool previewShown_ = false;
    bool reportShown_ = true;
    bool created_ = false;
    int previewWidth_ = 0;
    QFont listFont_;
    std::function<void(FileList_Item*)> previewHandler_;
    std::function<int(CFileNode*)> recoverHandler_;
    std::function<void()> searchRunner_;
};

}  // namespace FileSelCtrl
