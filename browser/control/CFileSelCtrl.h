// The one object through which the program uses the result browser: the
// scan engine's result tree (found files reach the node model), the browser's
// top window, and the search, save and load calls of the results page.
#pragma once

#include <QRect>
#include <memory>
#include <string>
#include <vector>

#include "app/scan/IResultBrowser.h"
#include "browser/cache/CListDataSink.h"
#include "browser/model/IFileSelCtrlSink.h"

class QWidget;
class IRSData;
class IDIRBuildCallback;

namespace FileSelCtrl {

class CFileSelCtrlContainer;
class CFileVirtualNodeManager;

class CFileSelCtrl : public IResultBrowser {
public:
    static constexpr int kControlId = 1023;

    static CFileSelCtrl* GetInstance();
    static void DestroyInstance();

    ~CFileSelCtrl() override;

    // IDirectoryTree / IResultBrowser (scan or import thread). The model sends
    // what the windows must show to them; nothing here touches a widget.
    void SetRootCaption(const char* caption) override;
    void AddFileNodes(const std::vector<CFileNode*>& nodes, int flag) override;
    void AddFileTree(CFileNode* root, int deep) override;
    void RemoveFileTree(CFileNode* root) override;
    void SetBusy(int busy) override;
    void CountFile(CFileNode*) override {}
    void RefreshNode(CFileNode* node) override;
    int AddFileNodesFiltered(const std::vector<CFileNode*>& nodes, std::vector<CFileNode*>& accepted, int flag) override;
    int AddFileTreeWithCallback(CFileNode* root, NodeCallback callback, void* user, int deep) override;
    void AddFolderFilter(const char* folder) override;
    void FileMarksChanged(CFileNode* node) override;

    // User-interface thread.
    bool Create(QWidget* parent, const QRect& rect, int controlId = kControlId);
    // The host page: told of check changes and of the search tab closing,
    // asked for the scanned device and to recover single files.
    void SetSink(IFileSelCtrlSink* sink);
    IFileSelCtrlSink* GetSink() const { return sink_; }
    bool MoveWindow(const QRect& rect);
    bool NotifyScanStart();
    bool ClearResults();
    // A changed language reloads the browser's texts.
    bool SetLanguage(int languageId);
    bool UpdateCheckStates();
    // True (before the recovery dialog) holds the thumbnail workers; false
    // lets them go on and tells the right view whether the list has rows.
    bool FreezeList(bool freeze);
    // Search thread; export / import threads.
    // Lists the hits in the search list and shows the search tab.
    bool SearchByName(const std::string& text);
    bool CloseSearchTab();
    bool SaveScanResult(IRSData* file, IDIRBuildCallback* progress) override;
    bool LoadScanResult(IRSData* file, IDIRBuildCallback* progress, std::vector<CFileNode*>& out) override;
    // Handles every message queued for this thread.
    static void PumpMessages();

    CFileSelCtrlContainer* Container() const { return container_.get(); }
    CFileVirtualNodeManager& Manager() const;

private:
    CFileSelCtrl();
    // Runs on the container's thread: at once there, queued from others.
    void EnableViews(bool enable);
    // Runs work(container) on the container's thread and waits for it.
    template <class F>
    void OnContainerThread(F&& work);

    IFileSelCtrlSink* sink_ = nullptr;
    std::unique_ptr<CFileSelCtrlContainer> container_;
    CListDataSink listSink_;
};

}  // namespace FileSelCtrl
