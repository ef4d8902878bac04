/*
 * Builds and lays out the right pane's children and passes view modes, check states, previews and
 * recovery requests between them and the host. Skin values must be read before Create, which takes
 * the column table and bar heights from them; Relayout does nothing until Create has finished. The
 * report list and the icon view show the same CFileListData store, and a mode switch carries the
 * selected row across. Preview and recovery leave through handlers set from outside; while a
 * handler is unset, those requests end here without effect.
 */
#include "browser/control/CWndRightView.h"

#include <algorithm>

#include "browser/bars/PreviewPaneShown.h"
#include "browser/cache/CFileListData.h"
#include "browser/control/CFileSelCtrlContainer.h"
#include "browser/control/RightViewSkin.h"
#include "browser/preview/GraphicsExtensions.h"
#include "browser/search/SearchDlg.h"
#include "browser/views/BrowserSkin.h"
#include "browser/views/CFileSelScrollBar.h"
#include "browser/views/WaitGuards.h"

namespace FileSelCtrl {

namespace ui = platform::ui;

// The children are members that also have this widget as Qt parent. Members are destroyed before
// the QWidget base, so each child leaves its parent first and Qt does not delete it a second time.
CWndRightView::CWndRightView(QWidget* parent)
    : CWndBaseContainer(kVerticalSplitter, parent),
      command_(this, this),
      report_(this),
      icon_(this),
      preview_(this),
      selectAll_(this, this) {
    listFont_ = MakeListFont();
    LoadGraphicsExtensions();
}

CWndRightView::~CWndRightView() {
    // The store must not keep a window that is going.
    report_.Detach();
    icon_.Detach();
}

int CWndRightView::CommandHeight() const { return Skin().commandHeight; }
int CWndRightView::BarHeight() const { return SelectAllSkin().height; }

// Builds the children in dependency order: the owner is set before the report list attaches to the
// store, and columns come from the skin table as it stands now. A false return leaves created_
// unset, so later resizes stay without effect. The icon view is not attached here; ShowReportView
// does that when it is first shown.
bool CWndRightView::Create(QWidget* parent, const QRect& rect, int controlId) {
    CWndBaseContainer::Create(parent, rect, controlId);
    const int T = CommandHeight(), I = BarHeight();
    if (!command_.Create(this, QRect(), kCommandId)) return false;
    command_.SetButtonTexts(listFont_);
    report_.setObjectName(QString::number(kReportId));
    report_.move(0, T);
    icon_.setObjectName(QString::number(kIconId));
    icon_.move(0, T + I);
    icon_.hide();
    if (!selectAll_.Create(this, QRect(0, T, 0, I), kSelectAllId)) return false;
    report_.SetOwner(this);
    icon_.SetOwner(this);
    const RightViewSkin& skin = GetRightViewSkin();
    for (int i = 0; i < ListColumnCount(); ++i) {
        const ColumnTableRow& column = skin.columns[static_cast<std::size_t>(i)];
        report_.InsertColumn(i, QString::fromStdString(column.caption), column.width);
    }
    if (!preview_.Create(this, QRect(), kPreviewId)) return false;
    // A check made in the preview pane comes back through FileMarksChanged, so the lists redraw
    // the row as well as the pane.
    preview_.SetMarksChangedHandler([this](CFileNode* record) { FileMarksChanged(record); });
    preview_.hide();
    SetPreviewPaneShown(false);
    report_.Attach();
    report_.show();
    selectAll_.hide();
    CFileSelScrollBar::AttachTo(&report_);
    CFileSelScrollBar::AttachTo(&icon_);
    // Must precede the Relayout call, which returns at once while this is false.
    created_ = true;
    Relayout(false, 0);
    return true;
}

// Limits a dragged position so that the list keeps 55 pixels and the pane 240. In a view 800 wide,
// 700 leaves only 100 and becomes 800 - 240 = 560, while 20 becomes 55. Before the view has a
// size, the position comes back as given.
int CWndRightView::ClampSplitterPos(int p) {
    const int W = width();
    if (W <= 0 || height() <= 0) return p;
    const int given = p;
    if (p < kMinListWidth) p = kMinListWidth;
    // The test is made with the position as given, not the raised one.
    if (W - given < kFirstPreviewWidth) p = W - kFirstPreviewWidth;
    return p;
}

// Settles the splitter first, then sizes the children; the preview pane is the only one also
// moved, as Create fixed the other origins. A user position outside the limits is refused whole,
// keeping the old layout. previewWidth_ is measured from the splitter's left edge, so it includes
// the splitter itself.
void CWndRightView::Relayout(bool userMoved, int position) {
    const int W = width(), H = height();
    if (W <= 0 || H <= 0 || !created_) return;
    if (userMoved) {
        if (position < kMinListWidth || W - position < kFirstPreviewWidth) return;
        splitterPos_ = position;
        previewWidth_ = W - position;
    } else if (splitterPos_ == 0) {
        // Position 0 means not placed yet: a first layout 800 wide gives the list 560 and the
        // pane's side 240.
        splitterPos_ = W - kFirstPreviewWidth;
        previewWidth_ = kFirstPreviewWidth;
    } else {
        // On a resize the pane keeps its width and the list takes the difference: from 800 to 1000
        // the splitter goes to 1000 - 240 = 760. At 280 it stops at 55 instead of 40 and the pane
        // shrinks, but previewWidth_ stays 240, so widening the window brings the old width back.
        splitterPos_ = std::max(W - previewWidth_, kMinListWidth);
    }
    const int T = CommandHeight(), I = BarHeight(), S = Skin().splitterWidth;
    command_.resize(W, T);
    if (previewShown_) {
        report_.resize(splitterPos_, H - T);
        icon_.resize(splitterPos_, H - T - I);
        selectAll_.resize(splitterPos_, I);
        preview_.setGeometry(splitterPos_ + S, T, W - splitterPos_ - S, H - T);
        preview_.update();
        // Asks for one more full repaint 100 ms after the layout; OnTimer does it.
        SetTimer(kRepaintTimer, kRepaintDelayMs);
    } else {
        report_.resize(W, H - T);
        icon_.resize(W, H - T - I);
        selectAll_.resize(W, I);
    }
}

void CWndRightView::OnTimer(int id) {
    if (id == kRepaintTimer) {
        // Stopping the timer first makes it fire once per request. The search for children is
        // recursive, so nested widgets are redrawn too.
        KillTimer(kRepaintTimer);
        for (QWidget* child : findChildren<QWidget*>()) child->update();
        repaint();
        return;
    }
    CWndBaseContainer::OnTimer(id);
}

// previewShown_ changes before GetMinWidth is asked, because that answer depends on it. When
// showing, the container learns the new minimum before it makes room, and the final Relayout then
// divides the width it granted. Under any other parent the room steps are skipped.
void CWndRightView::ShowPreviewPane(bool show) {
    if (show == previewShown_) return;
    auto* container = dynamic_cast<CFileSelCtrlContainer*>(parentWidget());
    previewShown_ = show;
    if (show) {
        if (container) {
            container->SetRightMinimum(GetMinWidth());
            container->EnsurePreviewRoom();
        }
        preview_.show();
    } else {
        preview_.hide();
        if (container) container->SetRightMinimum(GetMinWidth());
    }
    SetPreviewPaneShown(show);
    Relayout(false, 0);
    // The new width can rearrange the icons, so the selected one is scrolled back into view.
    if (!report_.isVisible() && icon_.SelectedIndex() >= 0)
        icon_.scrollTo(icon_.Model().index(icon_.SelectedIndex(), 0));
}

// Switches between report list and icon view, attaching the one to be shown to the store. The
// selected row is read from the old view before anything is reset, and the row count is set before
// that row is selected, so the index exists in the new model. The shown view's check box is then
// taken from the store.
void CWndRightView::ShowReportView(bool report) {
    if (report == reportShown_) return;
    reportShown_ = report;
    CFileListData& data = CFileListData::GetCurrent();
    if (report) {
        const int selected = icon_.SelectedIndex();
        report_.show();
        icon_.hide();
        selectAll_.hide();
        report_.Attach();
        report_.Model().SetItemCount(data.GetRowCount());
        if (selected >= 0) {
            report_.SelectRow(selected);
            report_.setFocus();
            report_.scrollTo(report_.Model().index(selected, 0));
        }
        report_.Header().SetCheckState(data.GetAllCheckState());
    } else {
        const int selected = report_.SelectedIndex();
        icon_.Reset();
        icon_.show();
        selectAll_.show();
        report_.hide();
        icon_.Attach();
        if (selected >= 0) {
            icon_.Model().SetItemCount(data.GetRowCount());
            icon_.SelectRow(selected);
            icon_.setFocus();
            icon_.scrollTo(icon_.Model().index(selected, 0));
        }
        selectAll_.SetCheckState(data.GetAllCheckState());
    }
}

void CWndRightView::RunSearchDialog() {
    // A runner set by the host replaces the built-in dialog entirely.
    if (searchRunner_) {
        searchRunner_();
        return;
    }
    SearchDlg dialog(nullptr);
    dialog.DoModal();
}

void CWndRightView::ShowPreviewRow(FileList_Item* row) {
    if (row != nullptr) {
        preview_.SetItem(row);
    } else {
        preview_.ShowEmpty();
    }
}

void CWndRightView::ResetPreview() { preview_.ShowEmpty(); }

void CWndRightView::ResetViews() {
    report_.Reset();
    icon_.Reset();
    preview_.ShowEmpty();
}

// Passes the state to every child. Only enabling reads the overall check state, and it goes to
// both the list header and the select-all bar, so whichever view is shown next agrees with the
// store.
void CWndRightView::EnableViews(bool enable) {
    report_.SetReady(enable);
    icon_.SetReady(enable);
    selectAll_.SetClickable(enable);
    preview_.EnableView(enable);
    command_.SendEnableButtons(enable);
    if (enable) {
        const int state = CFileListData::GetCurrent().GetAllCheckState();
        report_.Header().SetCheckState(state);
        selectAll_.SetCheckState(state);
    }
}

// Any list other than the report list is taken to be the icon view, whose check box sits in the
// select-all bar.
void CWndRightView::SetHeaderCheckState(int state, const CFileSelListBase* list) {
    if (list == &report_) {
        report_.Header().SetCheckState(state);
    } else {
        selectAll_.SetCheckState(state);
    }
}

void CWndRightView::SetHeaderCheckState(int state) {
    // Only the shown view is attached to the store, so it is the one asking.
    SetHeaderCheckState(state, reportShown_ ? static_cast<const CFileSelListBase*>(&report_) : &icon_);
}

void CWndRightView::SetHasRows(bool hasRows) {
    report_.Header().SetCheckAvailable(hasRows);
    selectAll_.EnableCheck(hasRows);
}

void CWndRightView::ShowAllChecked(bool checked) {
    // State 3 is used for all checked and 1 for none; both boxes get it, including the hidden one.
    const int state = checked ? 3 : 1;
    report_.Header().SetCheckState(state);
    selectAll_.SetCheckState(state);
}

void CWndRightView::CheckAllIcons(bool checked) {
    // The guard lives until the end of the function, so the wait cursor covers the whole of
    // CheckAll.
    CSimpleWaitCursor wait;
    icon_.CheckAll(checked);
}

void CWndRightView::SetLeftCollapsed(bool collapsed) { command_.SetLeftCollapsed(collapsed); }

// Uses the pane's present width, so the minimum grows when the user widens the pane. After the
// first layout the pane is 240 less the splitter wide, which gives 240 + 55 = 295 in total.
int CWndRightView::GetMinWidth() const {
    if (!previewShown_) return kMinListWidth;
    return preview_.width() + Skin().splitterWidth + kMinListWidth;
}

void CWndRightView::RefreshTexts() {
    // The font is rebuilt first because the strip's buttons below are given it and the lists get
    // it through ListFont.
    listFont_ = MakeListFont();
    report_.SetColumnTexts(ListColumnCaptions());
    report_.ApplyTipFont();
    icon_.ApplyTipFont();
    preview_.Refresh();
    selectAll_.RecreateFont();
    command_.SetButtonTexts(listFont_);
}

// The shared values must be read before MakeListFont, which builds from them. With a null root
// they stay as they are and the font is still made.
void CWndRightView::ReadSkin(const TiXmlElement* root) {
    ReadRightViewSkin(root);
    listFont_ = MakeListFont();
    command_.ReadSkin(root);
    preview_.ReadSkin(root);
}

void CWndRightView::WriteSkin(TiXmlElement* root) {
    WriteRightViewSkin(root);
    command_.WriteSkin(root);
    preview_.WriteSkin(root);
}

void CWndRightView::FileMarksChanged(CFileNode* record) {
    // Rows are drawn from the file's marks as they are now: the visible ones
    // are drawn again (only they ask for them); the pane says its state anew.
    report_.viewport()->update();
    icon_.viewport()->update();
    preview_.MarksChanged(record);
}

void CWndRightView::SetPreviewHandler(std::function<void(FileList_Item*)> handler) {
    // Copied before the move below, which leaves the parameter unspecified; the view and the pane
    // each need their own handler.
    previewHandler_ = handler;
    preview_.SetPreviewHandler(std::move(handler));
}

void CWndRightView::PreviewListItem(FileList_Item* row) {
    if (previewHandler_ && row != nullptr) previewHandler_(row);
}

void CWndRightView::PreviewFile(FileList_Item* row) { PreviewListItem(row); }

void CWndRightView::RecoverFile(CFileNode* record) {
    // The handler's result is dropped here, so callers do not learn whether the recovery
    // succeeded.
    if (recoverHandler_ && record != nullptr) recoverHandler_(record);
}

ui::LResult CWndRightView::OnMessage(unsigned msg, ui::WParam w, ui::LParam l) {
    if (msg == kMsgRecoverPreviewedFile) {
        // The message carries a bare pointer, so the node must still exist when the message is
        // handled.
        RecoverFile(reinterpret_cast<CFileNode*>(l));
        return 0;
    }
    return CWndBaseContainer::OnMessage(msg, w, l);
}

}  // namespace FileSelCtrl
