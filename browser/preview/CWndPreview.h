// The preview pane at the right edge of the right view: the selected row's
// picture (loaded by a worker, scaled into the pane with a drop shadow) or a
// large icon in a framed box, and a two-column block of its facts under it.
// User-interface thread only; the loader hands its picture over by a queued
// call, so painting never sees a half-made state.
#pragma once

#include <QPixmap>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/cache/CFileListData.h"
#include "browser/preview/PreviewLayout.h"
#include "engine/content/ContentCheck.h"
#include "browser/views/CWndBaseContainer.h"

class CFileNode;

namespace FileSelCtrl {

class CFileSelToolTip;
struct PreviewJob;

class CWndPreview : public CWndBaseContainer {
public:
    static constexpr unsigned kCmdPreviewFile = 5101;
    // The most lines a long name takes in the values' column.
    static constexpr int kMaxNameLines = 5;
    // The most lines each fact under the name (size, type, date) takes.
    static constexpr int kMaxFactLines = 3;
    // The most lines the state under them takes (a file not plainly whole).
    static constexpr int kMaxStateLines = 5;

    explicit CWndPreview(QWidget* parent = nullptr);
    ~CWndPreview() override;

    bool Create(QWidget* parent, const QRect& rect, int controlId) override;

    // Shows the row (nothing when it is the one shown); a running loader of
    // the former row is cancelled.
    void SetItem(FileList_Item* row);
    void ShowEmpty();
    // Disabled, the pane reads "Loading,Please wait..." and loads nothing.
    void EnableView(bool enable);
    // Formats the current row's facts anew and loads its picture again.
    void Refresh();
    // The marks of a found file changed (its bytes were checked): the facts
    // of the row shown say its state anew when it is that file's; the
    // picture is not loaded again.
    void MarksChanged(const CFileNode* record);
    // The state said under the other facts; empty for a file whose records
    // alone say it is whole.
    const std::string& StateFact() const { return state_; }
    // The row of the current loader job, or null.
    FileList_Item* GetCurrentItem() const;
    void ReadSkin(const TiXmlElement* root) override;
    void WriteSkin(TiXmlElement*) override {}

    // Who is told when the loader's check of a file's bytes set its mark (the
    // right view, which repaints the lists' rows and this pane); without one
    // the pane says the file's state anew itself.
    void SetMarksChangedHandler(std::function<void(CFileNode*)> handler) { marksChanged_ = std::move(handler); }
    // What command 5101 does with the current row (the preview dispatch).
    void SetPreviewHandler(std::function<void(FileList_Item*)> handler) { previewHandler_ = std::move(handler); }
    platform::ui::LResult OnMessage(unsigned msg, platform::ui::WParam w, platform::ui::LParam l) override;

    // What is shown.
    bool IsEmpty() const { return empty_; }
    bool IsEnabled() const { return enabled_; }
    bool HasPicture() const { return !picture_.isNull(); }
    QSize PictureSize() const { return {static_cast<int>(pictureWidth_), static_cast<int>(pictureHeight_)}; }
    const PreviewLayoutResult& Placement() const { return placement_; }
    const std::string& LabelText() const { return labelText_; }
    const std::string& ValueText() const { return valueText_; }
    const std::string& AllValues() const { return allValues_; }
    // The name as laid out in the values' column: one line, or up to
    // kMaxNameLines where it is wider than the column (the labels below it
    // move down as many lines); the tip over the values shows it whole.
    const std::vector<std::string>& NameLines() const { return nameLines_; }
    // The facts under the name as laid out, each in one line or, where wider
    // than the column, in up to kMaxFactLines.
    const std::vector<std::vector<std::string>>& FactLines() const { return factLines_; }
    // The labels as painted, with a blank line for each further line of the
    // name or of a fact.
    const std::string& ShownLabels() const { return shownLabels_; }
    FileList_Item* ShownRow() const { return row_.get(); }
    // The tip that shows the facts whole over the values.
    const CFileSelToolTip* NameTip() const { return tooltip_.get(); }
    // The text painted while empty.
    std::string EmptyText() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // Where loader threads reach the pane; cleared when it goes.
    struct Link;

    void ClearItem();
    void ShowItem();
    void Layout();
    void ReachRightMargin(PreviewLayoutResult& placement) const;
    // The name's lines in a values' column of `width` pixels, at most `maxLines`.
    std::vector<std::string> NameLinesIn(int width, int maxLines) const;
    // The facts' lines in that column, each at most `maxLines`.
    std::vector<std::vector<std::string>> FactLinesIn(int width, int maxLines) const;
    // The labels with room for the further lines of the name and the facts.
    std::string LabelsWithRoom() const;
    void Measure();
    // The labels and values of the row shown, with its picture's size once loaded.
    void BuildFacts();
    void OnPictureLoaded(const std::shared_ptr<PreviewJob>& job, QImage picture);
    // The loader checked the bytes of the job's file: its mark is set here,
    // on the user-interface thread, and the change told.
    void OnContentChecked(const std::shared_ptr<PreviewJob>& job, const ContentCheckResult& content);
    // Runs work(pane) on the pane's thread while the pane lives.
    template <class Work>
    static void PostToPane(const std::weak_ptr<Link>& link, Work work);
    bool OnTipNotify(int code, QPoint pos);
    std::string FormatDimension() const;
    std::string DateText() const;

    PreviewLayoutResult placement_;
    int labelWidth_ = 0, valueWidth_ = 0, labelHeight_ = 0;
    QPixmap picture_;
    bool enabled_ = true;
    unsigned pictureWidth_ = 0, pictureHeight_ = 0;
    double pictureScale_ = 0;
    QFont textFont_, boldFont_;
    RowRef row_;
    std::string labelText_, nameLine_, allValues_, valueText_;
    std::string name_, shownLabels_, state_;
    std::vector<std::string> nameLines_;
    std::vector<std::vector<std::string>> factLines_;
    int iconIndex_ = 0;
    bool iconFolder_ = false;
    bool empty_ = true;
    bool shown_ = false;
    bool created_ = false;
    std::unique_ptr<CFileSelToolTip> tooltip_;
    std::shared_ptr<PreviewJob> job_;
    std::shared_ptr<Link> link_;
    std::function<void(FileList_Item*)> previewHandler_;
    std::function<void(CFileNode*)> marksChanged_;
};

}  // namespace FileSelCtrl
