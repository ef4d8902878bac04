// Window-side stand-ins for model tests: a tree window that records the
// messages it receives (and takes item references as a real tree does), a
// list store that records what it is told, and a small FileType.xml.
#pragma once

#include <QObject>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "browser/model/CBindingNode.h"
#include "browser/model/TreeMessages.h"
#include "platform/ui/MessageEvent.h"

namespace browsertest {

struct ReceivedMessage {
    unsigned msg;
    platform::ui::WParam wParam;
    platform::ui::LParam lParam;
};

// Each entry in items_ owns one reference on its node and has set the node's tree item, so Hold
// and Drop must stay exact opposites. Messages are logged under the mutex, whether they arrive by
// a direct call or as a posted event.
class RecordingTree : public QObject, public FileSelCtrl::ITreeWindow {
public:
    explicit RecordingTree(int kind) : kind_(kind) {}
    ~RecordingTree() override { ResetItems(); }

    int GetTreeKind() const override { return kind_; }
    QObject* MessageObject() override { return this; }

    platform::ui::LResult OnMessage(unsigned msg, platform::ui::WParam w, platform::ui::LParam l) override {
        // Handled before the lock is taken and not logged: std::mutex is not recursive, so a
        // notice that led back into OnMessage or ResetItems would deadlock if it were already
        // held.
        if (msg == FileSelCtrl::kMsgTreeNotices) {
            HandleQueuedNotices();
            return 1;
        }
        std::lock_guard lock(mutex_);
        messages.push_back({msg, w, l});
        using namespace FileSelCtrl;
        if (msg == kMsgTreeNodeAdded) Hold(reinterpret_cast<CBindingNode*>(w));
        // A changed message carries its node in lParam and counts as a new item just when wParam
        // is 0 and this is a tree of kind kTypeTree.
        if (msg == kMsgTreeNodeChanged && w == 0 && kind_ == kTypeTree) Hold(reinterpret_cast<CBindingNode*>(l));
        if (msg == kMsgTreeSourceRemoved && w != 0) {
            // wParam is the address of the sender's vector, which is read here during the call and
            // not kept.
            for (const NodeRef& gone : *reinterpret_cast<std::vector<NodeRef>*>(w)) Drop(gone.get());
        }
        return 0;
    }
    // Also runs from the destructor, so nodes lose their item and their reference even when a test
    // did not reset the tree.
    void ResetItems() override {
        std::lock_guard lock(mutex_);
        ++resets;
        for (FileSelCtrl::CBindingNode* node : items_) {
            // The item is cleared before Release, since the node may be gone once its last
            // reference is dropped.
            node->SetTreeItem(nullptr);
            node->Release();
        }
        items_.clear();
    }
    void RefreshItemState(FileSelCtrl::CBindingNode*) override { ++imageRefreshes; }
    void RecomputeItemStates() override {}

    // Posted messages arrive as events.
    bool event(QEvent* e) override {
        const platform::ui::MessageEvent* posted = platform::ui::AsMessageEvent(this, e);
        if (posted == nullptr) return QObject::event(e);
        const auto m = posted->Open();
        OnMessage(m.msg, m.wParam, m.lParam);
        return true;
    }

    std::vector<ReceivedMessage> Messages() const {
        // Returns a copy made under the lock, so the caller can walk it while further messages
        // arrive.
        std::lock_guard lock(mutex_);
        return messages;
    }
    std::size_t ItemCount() const { return items_.size(); }

    std::vector<ReceivedMessage> messages;
    int resets = 0;
    int imageRefreshes = 0;

private:
    void Hold(FileSelCtrl::CBindingNode* node) {
        node->AddRef();
        // The node's own address serves as its item handle; it is enough that it is not null.
        node->SetTreeItem(node);
        items_.push_back(node);
    }
    // Removes the first matching entry and gives back one reference; a node that is not held is
    // ignored. It returns right after erase because the iterator is invalid from then on.
    void Drop(FileSelCtrl::CBindingNode* node) {
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (*it != node) continue;
            node->SetTreeItem(nullptr);
            node->Release();
            items_.erase(it);
            return;
        }
    }

    int kind_;
    mutable std::mutex mutex_;
    std::vector<FileSelCtrl::CBindingNode*> items_;
};

// Stores the pointers as they come and takes no reference, so nodes and records must outlive the
// checks. The events strings keep the relative order of cancel, reset, begin and end.
class RecordingList : public FileSelCtrl::IListDataSink {
public:
    void ShowNode(FileSelCtrl::CBindingNode* node) override { shown.push_back(node); }
    void AddRow(FileSelCtrl::CBindingNode*, CFileNode* record) override { rows.push_back(record); }
    void UpdateRow(FileSelCtrl::CBindingNode*, int) override { ++rowUpdates; }
    void MarkAllRows(bool) override { ++markAll; }
    void SuspendThumbnails(bool suspend) override { suspends.push_back(suspend); }
    void CancelFillAndWait() override { events.push_back("cancel"); }
    void Reset() override { events.push_back("reset"); }
    // Hits are cleared here, so after two searches hits holds those of the second.
    void BeginSearch() override { events.push_back("begin"); hits.clear(); }
    void AddSearchHit(CFileNode* record) override { hits.push_back(record); }
    void EndSearch() override { events.push_back("end"); }

    std::vector<FileSelCtrl::CBindingNode*> shown;
    std::vector<CFileNode*> rows;
    std::vector<CFileNode*> hits;
    std::vector<bool> suspends;
    std::vector<std::string> events;
    int rowUpdates = 0;
    int markAll = 0;
};

// Graphics: jpg, png; Audio: mp3; Document: doc, pdf, jpg (a file under two
// categories); Video: none; Email: eml.
inline std::filesystem::path WriteFileTypeXml(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    const auto path = dir / "FileType.xml";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(path) << "<FileType>\n"
                           "  <Graphics><Ext>JPG</Ext><Ext>png</Ext><Ext/></Graphics>\n"
                           "  <Audio><Ext>mp3</Ext></Audio>\n"
                           "  <Document><Ext>doc</Ext><Ext>pdf</Ext><Ext>jpg</Ext></Document>\n"
                           "  <Email><Ext>eml</Ext></Email>\n"
                           "</FileType>\n";
    return path;
}

}  // namespace browsertest
