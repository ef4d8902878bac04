// Stand-ins for the file-view and list-cache tests: records with a size,
// state and attributes, folder nodes that hand out given children and files,
// a host that records what the views ask of it, a device that reads zeros,
// and a wait that keeps the event loop running.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QElapsedTimer>
#include <QObject>
#include <atomic>
#include <QThread>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RecordTree.h"
#include "browser/lists/IListViewOwner.h"
#include "browser/model/CBindingNode.h"
#include "browser/model/FileList_Item.h"
#include "browser/model/IFileListWindow.h"
#include "platform/ui/MessageEvent.h"
#include "storage/IStorageDevice.h"

namespace listtest {

class FileProperties : public browsertest::PlainProperties {
public:
    FileProperties(std::string name, std::int64_t size, std::uint16_t attributes = 0, std::uint16_t state = 0)
        : PlainProperties(std::move(name), attributes, 0), size_(size), state_(state) {}
    std::int64_t GetFileSize() const override { return size_; }
    std::uint16_t GetState() const override { return state_; }

private:
    std::int64_t size_;
    std::uint16_t state_;
};

struct RecordDeleter {
    void operator()(CFileNode* n) const { delete n; }
};
using RecordPtr = std::unique_ptr<CFileNode, RecordDeleter>;

inline RecordPtr MakeFile(const std::string& name, std::int64_t size = 1000, std::uint8_t state = 0,
                          std::uint16_t attributes = 0) {
    RecordPtr node(CFileNode::Create().release());
    node->SetProperties(platform::MakeRef<FileProperties>(name, size, attributes));
    node->SetCheckState(state);
    return node;
}

// A folder node with fixed child nodes and files; its state is what was last set.
class Folder : public FileSelCtrl::CBindingNode {
public:
    Folder(std::string caption, std::vector<CFileNode*> files = {}, std::vector<FileSelCtrl::NodeRef> kids = {})
        : CBindingNode(nullptr, FileSelCtrl::kPathTree), caption_(std::move(caption)), files_(std::move(files)),
          kids_(std::move(kids)) {}
    std::string GetCaption() const override { return caption_; }
    int GetCheckState() const override { return state_; }
    void SetCheckState(int state, bool, bool) override { state_ = state; }
    std::vector<FileSelCtrl::NodeRef> GetChildNodes() const override { return kids_; }
    void CollectFiles(std::vector<CFileNode*>& out) const override { out.insert(out.end(), files_.begin(), files_.end()); }

private:
    std::string caption_;
    std::vector<CFileNode*> files_;
    std::vector<FileSelCtrl::NodeRef> kids_;
    int state_ = 1;
};

class RecordingOwner : public FileSelCtrl::IListViewOwner {
public:
    void ShowRowInPreview(FileSelCtrl::FileList_Item* row) override { shown.push_back(row); }
    void ClearPreview() override { ++cleared; }
    void PreviewListItem(FileSelCtrl::FileList_Item* row) override { previewed.push_back(row); }
    void PreviewFile(FileSelCtrl::FileList_Item* row) override { previewFile.push_back(row); }
    void RecoverFile(CFileNode* record) override {
        recovered.push_back(record);
        if (onRecover) onRecover();
    }
    void SetHeaderCheckState(int state) override { header = state; }
    void SetHasRows(bool has) override { hasRows = has; }

    std::vector<FileSelCtrl::FileList_Item*> shown, previewed, previewFile;
    std::vector<CFileNode*> recovered;
    std::function<void()> onRecover;
    int cleared = 0;
    int header = 0;
    bool hasRows = false;
};

class ZeroDevice : public IStorageDevice {
public:
    int ReadSectors(void* buffer, std::int64_t, std::int64_t count) override {
        std::memset(buffer, 0, static_cast<std::size_t>(count) * 512);
        return 0;
    }
    std::int64_t GetSectorCount() override { return 1 << 20; }
    std::uint32_t GetSectorSize() override { return 512; }
    int Open() override { return 0; }
    int Close() override { return 0; }
};

// A list window that records the messages it receives and the header state.
class RecordingListWindow : public QObject, public FileSelCtrl::IFileListWindow {
public:
    explicit RecordingListWindow(bool iconView = false) : iconView_(iconView) {}
    QObject* MessageObject() override { return this; }
    platform::ui::LResult OnMessage(unsigned msg, platform::ui::WParam w, platform::ui::LParam l) override {
        messages.push_back({msg, static_cast<int>(w), static_cast<long long>(l)});
        return 0;
    }
    bool event(QEvent* e) override {
        const platform::ui::MessageEvent* posted = platform::ui::AsMessageEvent(this, e);
        if (posted == nullptr) return QObject::event(e);
        const auto m = posted->Open();
        OnMessage(m.msg, m.wParam, m.lParam);
        return true;
    }
    bool IsIconView() const override { return iconView_; }
    void SetItemCount(int) override {}
    void SetHeaderCheckState(int state) override { header = state; }
    void RepaintRow(int) override {}
    void RepaintVisibleRows(int) override {}
    void InvalidateAll(bool) override {}
    // wParam of every message of the number.
    std::vector<int> WParamsOf(unsigned msg) const {
        std::vector<int> out;
        for (const Message& m : messages)
            if (m.msg == msg) out.push_back(m.w);
        return out;
    }

    struct Message {
        unsigned msg;
        int w;
        long long l;
    };
    std::vector<Message> messages;  // user-interface thread only
    std::atomic<int> header{0};

private:
    bool iconView_;
};

// Sends one mouse event (a press, release or double click of the left
// button; a move with the buttons held).
inline void SendMouse(QWidget* to, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons = Qt::NoButton) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), to->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

// Handles events until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    return true;
}

}  // namespace listtest
