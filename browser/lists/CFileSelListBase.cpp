/*
 * Holds what the icon and report views share: the model, selection, tips, context menu, check
 * toggling and the link to the owner that shows previews. The store reaches a view either by
 * direct calls, which are moved to the view's thread when needed, or by posted messages that
 * HandleViewEvent unpacks for OnMessage. User actions go the other way: the index is resolved to a
 * referenced row, and the owner or the store is then asked to act. A view calls InitView once its
 * widget exists, and Attach makes the store report to it until Detach. Most owner calls are
 * guarded, because a view may run without one.
 */
#include "browser/lists/CFileSelListBase.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QMetaObject>
#include <QScrollBar>
#include <QThread>
#include <algorithm>

#include "app/scan/RecoveryGraph.h"
#include "browser/lists/ListLook.h"
#include "browser/model/RecordHelpers.h"
#include "browser/views/CFileSelScrollBar.h"
#include "browser/views/CFileSelToolTip.h"
#include "browser/views/WaitGuards.h"
#include "platform/ui/HandOff.h"

namespace FileSelCtrl {

namespace {

CFileSelListBase::ScanPauser& Pauser() {
    // One pauser serves the whole process. The default does nothing when no recovery graph exists.
    static CFileSelListBase::ScanPauser pauser = [](bool pause) {
        if (RecoveryGraph* graph = RecoveryGraph::GetInstance()) graph->PauseScan(pause);
    };
    return pauser;
}

// Resumes the scan however the recovery ends.
class ScanPauseScope {
public:
    ScanPauseScope() { Pauser()(true); }
    ~ScanPauseScope() { Pauser()(false); }
    // A copy would resume the scan a second time, so copying is ruled out.
    ScanPauseScope(const ScanPauseScope&) = delete;
    ScanPauseScope& operator=(const ScanPauseScope&) = delete;
};

}  // namespace

void CFileSelListBase::SetScanPauser(ScanPauser pauser) {
    // An empty function is ignored, so the pauser can be called without a check.
    if (pauser) Pauser() = std::move(pauser);
}

CFileSelListBase::CFileSelListBase(bool reportMode, int columns) : reportMode_(reportMode), model_(columns) {}

// The ready timer's callback shares the alive flag and reads it before touching this object, so
// the flag is cleared first.
CFileSelListBase::~CFileSelListBase() {
    *alive_ = false;
    Detach();
}

void CFileSelListBase::InitView() {
    QAbstractItemView* view = View();
    // The model goes in first, because setting it gives the view the selection model that the
    // connection below needs.
    view->setModel(&model_);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setMouseTracking(true);
    // Skinned bars: their arrows and thumb drive the view's own scrolling.
    CFileSelScrollBar::AttachTo(view);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [this](const QModelIndex& now, const QModelIndex&) {
                         // The owner is read when the row changes, not when connecting, so it can
                         // be set after InitView.
                         if (!now.isValid() || owner_ == nullptr) return;
                         if (RowRef row = model_.FetchRow(now.row())) owner_->ShowRowInPreview(row.get());
                     });
    tip_ = std::make_unique<CFileSelToolTip>();
    tip_->Create(view->viewport(), CFileSelToolTip::kHoverMode, QString(),
                 [this](int code, QPoint pos) { return OnTipNotify(code, pos); });
    ApplyTipFont();
}

void CFileSelListBase::SetOwner(IListViewOwner* owner) {
    owner_ = owner;
    if (owner_ == nullptr) return;
    View()->setFont(owner_->ListFont());
    ApplyTipFont();
}

void CFileSelListBase::Attach() { Data().AttachList(this); }

void CFileSelListBase::Detach() {
    CFileListData& data = Data();
    // Clears the store's list only if it is still this one; another view that has attached
    // meanwhile stays attached.
    if (data.GetListCtrl() == this) data.AttachList(nullptr);
}

// On the view's own thread the work is finished on return. From any other thread it is only
// queued, so a caller there must not count on its effect yet.
void CFileSelListBase::OnViewThread(std::function<void()> work) {
    QObject* object = MessageObject();
    if (QThread::currentThread() == object->thread()) {
        work();
        return;
    }
    // Dropped by Qt when the view goes before the work runs.
    platform::ui::InvokeHandedOff(object, std::move(work), Qt::QueuedConnection);
}

void CFileSelListBase::SetItemCount(int count) {
    OnViewThread([this, count] {
        model_.SetItemCount(count);
        // Tip regions are keyed by position and mean nothing once the list is empty.
        if (count == 0) tips_.clear();
        OnCountChanged();
    });
}

void CFileSelListBase::SetHeaderCheckState(int state) {
    OnViewThread([this, state] {
        if (owner_) owner_->SetHeaderCheckState(state);
    });
}

void CFileSelListBase::RepaintRow(int index) {
    OnViewThread([this, index] { RepaintRange(index, index); });
}

void CFileSelListBase::RepaintVisibleRows(int count) {
    // The visible range is read inside the work, on the view's thread. Count is one past the last
    // row, which RowsChanged trims.
    OnViewThread([this, count] { RepaintRange(GetFirstVisibleIndex(), std::min(count, GetLastVisibleIndex())); });
}

void CFileSelListBase::InvalidateAll(bool) {
    OnViewThread([this] { View()->viewport()->update(); });
}

void CFileSelListBase::RepaintRange(int first, int last) { model_.RowsChanged(first, last); }

// Returns 1 for a message it knows and 0 for others.
platform::ui::LResult CFileSelListBase::OnMessage(unsigned msg, platform::ui::WParam w, platform::ui::LParam l) {
    switch (msg) {
        case kMsgListCountChanged: {
            const int count = static_cast<int>(l);
            // Taken before the count changes, so the owner is told only when the list turns from
            // empty to filled or back: 0 to 50 reports true, 50 to 80 reports nothing. The w value
            // is the first row to repaint.
            const bool hadRows = model_.ItemCount() > 0;
            model_.SetItemCount(count);
            OnCountChanged();
            if (hadRows != (count > 0)) SetHasRows(count > 0);
            RepaintRange(static_cast<int>(w), count);
            return 1;
        }
        case kMsgListIconReady: {
            const int index = static_cast<int>(w);
            RepaintRange(index, index);
            if (index == SelectedIndex() && owner_ != nullptr)
                if (RowRef row = model_.FetchRow(index)) owner_->ShowRowInPreview(row.get());
            return 1;
        }
        case kMsgListRowReady: {
            // The row may be gone: its address is only compared.
            const auto* row = reinterpret_cast<const FileList_Item*>(l);
            // The preview must be waiting for this very row and the selected index must still
            // fetch it. The owner then gets the freshly referenced row rather than the address
            // from the message.
            if (owner_ != nullptr && row != nullptr && owner_->PreviewLoadingRow() == row) {
                const int index = SelectedIndex();
                if (RowRef selected = model_.FetchRow(index); selected && selected.get() == row)
                    owner_->ShowRowInPreview(selected.get());
            }
            return 1;
        }
        case kMsgListSelectRow:
            SelectRow(static_cast<int>(w));
            return 1;
        case kMsgListResetSelection:
            OnResetSelection();
            return 1;
        default:
            return 0;
    }
}

// An empty list clears the preview; otherwise the first row is selected and scrolled into view.
void CFileSelListBase::OnResetSelection() {
    if (model_.ItemCount() == 0) {
        ClearPreview();
    } else {
        SelectRow(0);
        View()->scrollTo(model_.index(0, 0));
    }
    View()->viewport()->update();
}

void CFileSelListBase::SetReady(bool ready) {
    ready_ = ready;
    if (!ready) return;
    auto alive = alive_;
    // The first row is selected after a delay, and only if rows exist and nothing has been
    // selected by then, so an earlier choice by the user is kept.
    QTimer::singleShot(kReadyTimerMs, View(), [this, alive] {
        if (*alive && model_.ItemCount() > 0 && SelectedIndex() < 0) SelectRow(0);
    });
}

int CFileSelListBase::GetFirstVisibleIndex() const {
    const QModelIndex top = View()->indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : 0;
}

int CFileSelListBase::GetLastVisibleIndex() const {
    const QWidget* viewport = View()->viewport();
    const QModelIndex bottom = View()->indexAt(QPoint(1, viewport->height() - 1));
    // No row at the bottom edge means the rows end above it, so the last one counts. An empty list
    // gives -1, and a repaint up to -1 does nothing.
    return bottom.isValid() ? bottom.row() : model_.ItemCount() - 1;
}

// Neither the owner nor OnCountChanged is told, unlike SetItemCount(0).
void CFileSelListBase::Reset() {
    model_.SetItemCount(0);
    tips_.clear();
}

void CFileSelListBase::SelectRow(int index) {
    RowRef row = model_.FetchRow(index);
    // A row the store has but the view has not yet been told of has no model index, so it cannot
    // be selected.
    if (!row || owner_ == nullptr || index >= model_.ItemCount()) return;
    View()->selectionModel()->setCurrentIndex(model_.index(index, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Changing the current row already shows it through the connection in InitView; this call also
    // covers selecting the same row again.
    owner_->ShowRowInPreview(row.get());
}

void CFileSelListBase::ClearPreview() {
    if (owner_) owner_->ClearPreview();
}

void CFileSelListBase::SetHasRows(bool hasRows) {
    if (owner_) owner_->SetHasRows(hasRows);
}

int CFileSelListBase::SelectedIndex() const {
    const QItemSelectionModel* selection = View()->selectionModel();
    if (selection == nullptr) return -1;
    const QModelIndexList rows = selection->selectedIndexes();
    // A selected report row yields one index per column, all with the same row, so the first is
    // enough.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CFileSelListBase::SetTipRegion(int key, const QRect& rect, const QString& text) { tips_[key] = {rect, text}; }

void CFileSelListBase::RemoveTipRegion(int key) { tips_.erase(key); }

const TipRegion* CFileSelListBase::FindTipRegion(int key) const {
    auto it = tips_.find(key);
    return it == tips_.end() ? nullptr : &it->second;
}

void CFileSelListBase::ApplyTipFont() {
    if (tip_ && owner_) tip_->SetFont(owner_->ListFont());
}

bool CFileSelListBase::OnTipNotify(int code, QPoint pos) {
    if (code != CFileSelToolTip::kHovered) return false;
    const TipRegion* region = FindTipRegion(TipKeyAt(pos));
    // A region can be smaller than its cell, so the point must lie in the region itself.
    if (region == nullptr || !region->rect.contains(pos)) return false;
    tip_->Show(region->text, region->rect);
    return true;
}

bool CFileSelListBase::IsDirectoryRow(const FileList_Item& row) const {
    return !row.IsFileRow() || IsDirectoryRecord(row.record);
}

// The first click of the pair normally selects the row, so a row that is not selected, for
// instance because that click only toggled its box, opens nothing.
bool CFileSelListBase::OnDoubleClick(int index, QPoint pos) {
    if (index < 0) return false;
    if (owner_) owner_->OnListClicked();
    // The check box column never opens a preview.
    if (index != SelectedIndex() || pos.x() <= kCheckAreaWidth) return false;
    SelectRow(index);
    RowRef row = model_.FetchRow(index);
    if (!row || owner_ == nullptr) return false;
    // Folders open in the tree only once the results are complete.
    if (!ready_ && IsDirectoryRow(*row.get())) return false;
    owner_->PreviewListItem(row.get());
    return true;
}

bool CFileSelListBase::OnReturnKey() {
    const int index = SelectedIndex();
    // Stricter than a double click: before the results are ready, Return opens files no more than
    // folders.
    if (index < 0 || !ready_ || owner_ == nullptr) return false;
    RowRef row = model_.FetchRow(index);
    if (!row) return false;
    owner_->PreviewListItem(row.get());
    return true;
}

bool CFileSelListBase::HasMenuForSelection() const {
    RowRef row = model_.FetchRow(SelectedIndex());
    return row && row->IsFileRow() && !IsDirectoryRecord(row->record);
}

void CFileSelListBase::ShowContextMenu(QPoint globalPos) {
    if (!HasMenuForSelection()) return;
    QMenu menu(View());
    QAction* recovery = menu.addAction(QString::fromStdString(Look().recoveryItem));
    QAction* preview = menu.addAction(QString::fromStdString(Look().previewItem));
    // Dismissing the menu gives null, which matches neither item. OnCommand fetches the selected
    // row again, since the list can change while the menu is open.
    QAction* chosen = menu.exec(globalPos);
    if (chosen == recovery) OnCommand(kCmdRecovery);
    if (chosen == preview) OnCommand(kCmdPreview);
}

void CFileSelListBase::OnCommand(int id) {
    if (owner_ == nullptr) return;
    RowRef row = model_.FetchRow(SelectedIndex());
    if (!row) return;
    if (id == kCmdRecovery) {
        CFileNode* record = row->record;
        // The record pointer is taken out first and the row reference given back, so the row is
        // not held during the whole recovery.
        row = RowRef();
        if (record == nullptr || IsDirectoryRecord(record)) return;
        // Placed after the checks, so a refused record leaves the scan running; it resumes when
        // this branch ends.
        ScanPauseScope paused;
        owner_->RecoverFile(record);
    } else if (id == kCmdPreview) {
        owner_->PreviewFile(row.get());
    }
}

bool CFileSelListBase::ToggleRowCheck(int index) {
    if (!ready_) return false;
    RowRef row = model_.FetchRow(index);
    if (!row) return false;
    CSimpleWaitCursor wait;
    // State 3 turns the check off and any other state turns it on.
    Data().SetRowChecked(CFileListData::GetRowCheckState(*row.get()) != 3, *row.get());
    RepaintRange(index, index);
    return true;
}

// Returns false for ordinary events, which the view then handles itself. A posted message counts
// as handled whatever OnMessage answers.
bool CFileSelListBase::HandleViewEvent(QEvent* e) {
    const platform::ui::MessageEvent* posted = platform::ui::AsMessageEvent(MessageObject(), e);
    if (posted == nullptr) return false;
    const auto m = posted->Open();
    OnMessage(m.msg, m.wParam, m.lParam);
    return true;
}

}  // namespace FileSelCtrl
