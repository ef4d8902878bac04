// The one owner of the browser's data model: the path, file-type and
// modified-date trees, the lock the scan thread holds while it files records,
// the folder filters, the tree windows it keeps informed and the node whose
// files the list shows. Found files arrive from the scan (or import) thread;
// the windows read on the user-interface thread.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/scan/IResultBrowser.h"
#include "browser/model/CFileSelFilterManager.h"
#include "browser/model/CFileTimeNode.h"
#include "browser/model/CFileTypeNode.h"
#include "browser/model/CSystemRootNode.h"
#include "browser/model/INodeHost.h"
#include "browser/model/ModelLock.h"
#include "browser/model/TreeMessages.h"
#include "platform/os/FileTime.h"

class IRSData;
class IDIRBuildCallback;

namespace FileSelCtrl {

class CFileVirtualNodeManager : public INodeHost {
public:
    static CFileVirtualNodeManager& GetInstance();

    CFileVirtualNodeManager() = default;
    ~CFileVirtualNodeManager() override;
    CFileVirtualNodeManager(const CFileVirtualNodeManager&) = delete;
    CFileVirtualNodeManager& operator=(const CFileVirtualNodeManager&) = delete;

    // Builds the three roots: the type root from the resource folder's
    // FileType.xml, the date buckets as of now, and the path root "Root".
    void CreateRoots();
    // The same from a given file and local date (tests).
    void CreateRoots(const std::filesystem::path& fileTypeXml, const platform::CivilTime& now);
    void ReleaseRoots();

    CFileTypeNode* TypeRoot() const { return typeRoot_; }
    CFileTimeNode* DateRoot() const { return dateRoot_; }
    CSystemRootNode* PathRoot() const { return pathRoot_; }

    // --- Views ---
    // Kind 2 registers the path tree window, 0 the type tree window; others are ignored.
    void RegisterTreeWindow(ITreeWindow* window, int kind);
    void SetCurrentTree(ITreeWindow* window);
    // Stores the node and has the list show its content.
    void SetCurrentNode(CBindingNode* node);
    CBindingNode* GetCurrentNode() const { return current_.load(); }
    // The root of the shown tree: type root for the type tree, path root for
    // the path tree, else none.
    CBindingNode* CurrentRoot() const;
    ITreeWindow* TreeWindowOf(const CBindingNode* node) const;
    void RefreshCurrentCheck();
    void RefreshCaptions();
    void MarkTreesDirty(bool all);
    void NotifySelectionChanged(bool recheck, bool anythingChecked);
    void NotifyListIfCurrent(CBindingNode* row, CFileNode* record, CBindingNode* node);
    void OnRecordChanged(CFileNode*) {}
    // The list store (set by the list side) and the host's selection sink.
    void SetListData(IListDataSink* list) { list_.store(list); }
    void SetSelectionSink(std::function<void(bool anythingChecked)> sink);

    // --- INodeHost ---
    bool AcceptsRecord(CFileNode* record) override;
    bool IsCurrentNode(const CBindingNode* node) const override { return node != nullptr && node == current_.load(); }
    void RefreshTreeItemState(CBindingNode* node) override;
    void ListUpdateRow(CBindingNode* row, int state) override;
    void ListMarkAllRows(bool checked) override;

    // --- Model changes ---
    void AddFileSystemNode(CFileNode* root, IResultBrowser::NodeCallback callback, void* user, bool deep);
    // Files one record in the three trees; whether any tree took it.
    bool InsertNode(CFileNode* record);
    // Drops a partition's nodes and files. Always false.
    bool RemoveSource(CFileNode* source);
    // Empties the model. Cancels and waits for a running list fill first,
    // without holding the model's lock (the fill takes it and sends to the
    // user-interface thread).
    void Clear();
    void SetBusy(bool busy);
    void RefreshNode(CFileNode* record);
    void SetRootCaption(const char* text);
    void UpdateCheckStates();
    void AddFolderFilter(const char* path);
    // Lists the accepted files whose names contain the text (the search list).
    bool SearchByName(const std::string& text);
    bool SaveToScanResult(IRSData* file, IDIRBuildCallback* progress);
    bool LoadFromScanResult(IRSData* file, IDIRBuildCallback* progress, std::vector<CFileNode*>& out);
    bool IsAnythingChecked() const;

    void ClearDeepAddFlag() { deepAdd_.store(0); }
    bool SearchListActive() const { return searchListActive_.load(); }
    // The model's re-entrant lock (the list fill holds it while it copies a
    // node's files). Never taken on the user-interface thread.
    ModelLock& Lock() { return lock_; }

    // The records the search and the save start from: the quick scan's
    // sources, else the lost partitions' root records.
    std::vector<CFileNode*> ResultRoots() const;
    // The search pattern for a text: "*text*", lower-case, cut to 259 bytes;
    // nullopt when it holds a character a file name cannot have.
    static std::optional<std::string> SearchPattern(const std::string& text);

private:
    void Send(ITreeWindow* window, unsigned msg, const void* wParam, const void* lParam);
    // Hands a batch of notices to the window (called without the model lock).
    static void Deliver(ITreeWindow* window, std::vector<TreeNotice>& batch);
    // Under the model lock: files the record, gathering the tree notices.
    bool InsertLocked(CFileNode* record, std::vector<TreeNotice>& pathNotices, std::vector<TreeNotice>& typeNotices);

    CFileTypeNode* typeRoot_ = nullptr;
    CFileTimeNode* dateRoot_ = nullptr;
    CSystemRootNode* pathRoot_ = nullptr;
    std::atomic<CBindingNode*> current_{nullptr};
    std::atomic<int> deepAdd_{0};
    ModelLock lock_;
    CFileSelFilterManager filters_;
    std::atomic<ITreeWindow*> shownTree_{nullptr};
    std::atomic<ITreeWindow*> pathTree_{nullptr};
    std::atomic<ITreeWindow*> typeTree_{nullptr};
    std::atomic<IListDataSink*> list_{nullptr};
    std::atomic<bool> searchListActive_{false};
    std::mutex sinkMutex_;
    std::function<void(bool)> selectionSink_;
    // Type nodes whose first file was announced to the type tree and whose
    // notice the window may not have handled yet (under the model lock).
    std::unordered_map<const CBindingNode*, NodeRef> announcedTypeNodes_;
};

}  // namespace FileSelCtrl
