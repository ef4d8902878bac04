// The common base of the two file views (report list and icon view): an
// owner-data view over the current list store that the store and its workers
// update through messages 2058 to 2062, shows the selected row in the preview
// pane, opens the preview on double click or Enter, offers "Recovery" and
// "Preview" on a right click, keeps tooltip regions for cut texts and selects
// its first row once the scan results are complete.
#pragma once

#include <QAbstractItemView>
#include <QEvent>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "browser/lists/CFileListModel.h"
#include "browser/lists/IListViewOwner.h"
#include "browser/model/IFileListWindow.h"
#include "platform/ui/MessageEvent.h"

namespace FileSelCtrl {

class CFileSelToolTip;

enum ListViewMessage : unsigned { kMsgListSelectRow = 2061 };

struct TipRegion {
    QRect rect;  // view (viewport) coordinates
    QString text;
};

class CFileSelListBase : public IFileListWindow {
public:
    static constexpr int kReadyTimerMs = 100;
    // A double click this close to a row's left edge hits the check box.
    static constexpr int kCheckAreaWidth = 32;
    enum Command : int { kCmdRecovery = 1023, kCmdPreview = 1024 };

    CFileSelListBase(bool reportMode, int columns);
    ~CFileSelListBase() override;
    CFileSelListBase(const CFileSelListBase&) = delete;
    CFileSelListBase& operator=(const CFileSelListBase&) = delete;

    // The host; the view and its tooltip take the host's list font.
    void SetOwner(IListViewOwner* owner);
    IListViewOwner* Owner() const { return owner_; }
    CFileListModel& Model() { return model_; }
    const CFileListModel& Model() const { return model_; }
    // The store shown: the current one, unless a fixed store was set on the model.
    CFileListData& Data() const { return model_.Store(); }
    // Attaches to the shown store (which announces its count) and detaches from it.
    void Attach();
    void Detach();

    // IFileListWindow: callable from any thread; the work happens on the
    // view's thread (at once there, queued from others).
    bool IsIconView() const override { return !reportMode_; }
    void SetItemCount(int count) override;
    void SetHeaderCheckState(int state) override;
    void RepaintRow(int index) override;
    void RepaintVisibleRows(int count) override;
    void InvalidateAll(bool erase) override;
    platform::ui::LResult OnMessage(unsigned msg, platform::ui::WParam w, platform::ui::LParam l) override;

    // Hooks of the derived views.
    virtual void OnCountChanged() {}
    // While not ready check boxes and double clicks on folders do nothing;
    // becoming ready selects the first row after 100 ms when none is.
    virtual void SetReady(bool ready);
    bool IsReady() const { return ready_; }
    virtual int GetFirstVisibleIndex() const;
    virtual int GetLastVisibleIndex() const;

    // Item count 0 and every tooltip region dropped.
    void Reset();
    // Selects and focuses the row, and shows it in the preview pane.
    void SelectRow(int index);
    void ClearPreview();
    void SetHasRows(bool hasRows) override;
    int SelectedIndex() const;

    static int MakeTipKey(int row, int column) { return row + (column << 24); }
    void SetTipRegion(int key, const QRect& rect, const QString& text);
    void RemoveTipRegion(int key);
    const TipRegion* FindTipRegion(int key) const;
    // The tooltip key under a view point (a cell of the report list, a cell of
    // the icon view); -1 when none.
    virtual int TipKeyAt(QPoint pos) const = 0;
    // Gives the tooltip the owner's list font again (after a language change).
    void ApplyTipFont();

    // What the mouse and keys do, callable directly.
    // Double click on an item at a view point: the preview of the row unless
    // the point is in the check-box area. True when a preview was asked for.
    bool OnDoubleClick(int index, QPoint pos);
    // Enter: the selected row's preview when ready. True when asked for.
    bool OnReturnKey();
    // Whether a right click offers the menu (a file row that is no folder is selected).
    bool HasMenuForSelection() const;
    void OnCommand(int id);
    // Checks an unchecked or partly checked row, unchecks a checked one (only
    // when ready). True when the row changed.
    bool ToggleRowCheck(int index);

    // Pauses (true) and resumes (false) a running scan around "Recovery";
    // the default asks the scan driver. Tests replace it.
    using ScanPauser = std::function<void(bool pause)>;
    static void SetScanPauser(ScanPauser pauser);

protected:
    virtual QAbstractItemView* View() = 0;
    const QAbstractItemView* View() const { return const_cast<CFileSelListBase*>(this)->View(); }
    // Called by the derived views once their widget exists.
    void InitView();
    // The view's event(): messages posted to it; true when handled.
    bool HandleViewEvent(QEvent* e);
    // Runs the work on the view's thread: at once there, queued from others.
    void OnViewThread(std::function<void()> work);
    void RepaintRange(int first, int last);
    void ShowContextMenu(QPoint globalPos);
    bool OnTipNotify(int code, QPoint pos);

private:
    void OnResetSelection();
    bool IsDirectoryRow(const FileList_Item& row) const;

    const bool reportMode_;
    CFileListModel model_;
    IListViewOwner* owner_ = nullptr;
    bool ready_ = false;
    std::map<int, TipRegion> tips_;
    std::unique_ptr<CFileSelToolTip> tip_;
    // Cleared when the view goes, so queued work for it is dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A Qt item view with the base: event() delivers posted messages.
template <class ViewT>
class ListViewWindow : public ViewT, public CFileSelListBase {
public:
    ListViewWindow(bool reportMode, int columns, QWidget* parent)
        : ViewT(parent), CFileSelListBase(reportMode, columns) {}
    QObject* MessageObject() override { return this; }

protected:
    QAbstractItemView* View() override { return this; }
    bool event(QEvent* e) override { return HandleViewEvent(e) || ViewT::event(e); }
};

}  // namespace FileSelCtrl
