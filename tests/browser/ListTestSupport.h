// Stand-ins for the file-view and list-cache tests: records with a size,
// state and attributes, folder nodes that hand out given children and files,
// a host that records what the views ask of it, a device that reads zeros,
// and a wait that keeps the event loop running.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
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
    RecordPtr node(CFileNode::Create());
    node->SetProperties(new FileProperties(name, size, attributes));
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
