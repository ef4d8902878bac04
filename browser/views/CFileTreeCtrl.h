// A browser tree window: shows one root of the node model as a Qt tree view
// whose items are made only by the model's messages (2035 to 2038), turns a
// click on a check mark into a check change of the node's subtree, and makes
// the selected node the content of the file list.
#pragma once

#include <QIcon>
#include <QTreeView>
#include <map>

#include "browser/model/CBindingNode.h"
#include "browser/model/TreeMessages.h"
#include "browser/views/FileTreeModel.h"
#include "platform/ui/MessageWindow.h"

namespace FileSelCtrl {

class CFileVirtualNodeManager;

// Usage codes of a click on a tree item: these plus the shown tree (0 path,
// 1 type, 2 date), while a scan runs or afterwards.
enum TreeClickUsage : int { kUsageClickWhileScanning = 8469, kUsageClickAfterScan = 8472 };
int TreeClickUsageCode(int shownTree, bool scanRunning);

class CFileTreeCtrl : public platform::ui::MessageWindow<QTreeView>, public ITreeWindow {
public:
    static constexpr int kCaptionTimer = 1;     // every second while a scan adds files
    static constexpr int kReadyTimer = 2;       // once, 100 ms after the scan ended
    static constexpr int kCaptionPeriodMs = 1000;
    static constexpr int kReadyDelayMs = 100;

    // kind: 0 file type, 1 modified date, 2 path; root: the node the tree shows.
    CFileTreeCtrl(int kind, CBindingNode* root, CFileVirtualNodeManager& manager, QWidget* parent = nullptr);
    ~CFileTreeCtrl() override;

    // ITreeWindow
    int GetTreeKind() const override { return kind_; }
    // The width the shown rows need (text, icon, check box, indentation).
    int RowsWidth() const { return sizeHintForColumn(0); }
    QObject* MessageObject() override { return this; }
    void ResetItems() override;
    void RefreshItemState(CBindingNode* node) override;
    void RecomputeItemStates() override { RefreshCheckStates(true); }
    platform::ui::LResult OnMessage(unsigned msg, platform::ui::WParam w, platform::ui::LParam l) override;

    void SetReady(bool ready);
    bool IsReady() const { return ready_; }
    bool IsDirty() const { return dirty_; }
    void SetDirty(bool dirty) { dirty_ = dirty; }
    void RefreshCheckStates(bool force);
    void RefreshAll();
    void SelectNode(CBindingNode* node);
    // A click on the node's check mark (what a mouse click on the mark does).
    // False when the click is not honoured.
    bool ClickCheck(CBindingNode* node);
    // Whether the item of the node exists, and its shown caption.
    static FileTreeModel::Item* ItemOfNode(const CBindingNode* node);
    FileTreeModel& Model() { return model_; }

protected:
    void OnTimer(int id) override;
    void mousePressEvent(QMouseEvent* e) override;
    // With the keyboard focus, the current row wears the dotted frame.
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void OnNodeAdded(CBindingNode* child, CBindingNode* parent);
    void OnNodeChanged(bool single, CBindingNode* node);
    void OnSourceRemoved(std::vector<NodeRef>* removed);
    void OnFlushed();
    FileTreeModel::Item* EnsureNodeItem(CBindingNode* node);
    FileTreeModel::Item* InsertChildItem(CBindingNode* child, FileTreeModel::Item* parent);
    void Recaption(FileTreeModel::Item* item);
    void PruneSubtree(FileTreeModel::Item* item);
    void PruneChildrenOfRoot();
    void RecomputeSubtree(FileTreeModel::Item* item, bool force);
    void RecaptionAll(FileTreeModel::Item* item);
    void OnSelected(const QModelIndex& index);
    bool IsCurrentTree() const;
    template <class F>
    void OnOwnThread(F&& work);

    const int kind_;
    CBindingNode* root_;
    CFileVirtualNodeManager& manager_;
    FileTreeModel model_;
    bool ready_ = false;
    bool dirty_ = false;
    NodeRef scrollTarget_;  // a new item to scroll to once the view has it
    std::map<int, QIcon> icons_;  // by icon index, made on first use
};

// The two trees the left view shows.
class CFilePathTreeCtrl : public CFileTreeCtrl {
public:
    CFilePathTreeCtrl(CFileVirtualNodeManager& manager, QWidget* parent = nullptr);
};

class CFileTypeTreeCtrl : public CFileTreeCtrl {
public:
    CFileTypeTreeCtrl(CFileVirtualNodeManager& manager, QWidget* parent = nullptr);
};

}  // namespace FileSelCtrl
