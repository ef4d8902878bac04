#include "browser/control/CFileSelCtrl.h"

#include <QCoreApplication>
#include <QThread>

#include "browser/cache/CFileListData.h"
#include "browser/control/CFileSelCtrlContainer.h"
#include "browser/control/CWndRightView.h"
#include "browser/model/CFileSelCtrlConfig.h"
#include "browser/model/CFileSelIconManager.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "browser/preview/PreviewDispatch.h"
#include "browser/preview/PreviewLoader.h"
#include "platform/ui/HandOff.h"
#include "platform/ui/UiThread.h"

namespace FileSelCtrl {

namespace {
CFileSelCtrl* g_instance = nullptr;
}  // namespace

CFileSelCtrl* CFileSelCtrl::GetInstance() {
    // Never freed by an exit handler: its windows belong to the page that
    // hosts them, and the program's end releases it (DestroyInstance) while
    // the windows are still there. An exit from elsewhere leaves it be.
    if (!g_instance) g_instance = new CFileSelCtrl();
    return g_instance;
}

void CFileSelCtrl::DestroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

CFileSelCtrl::CFileSelCtrl() {
    Manager().CreateRoots();  // the trees show the roots from the start
    Manager().SetListData(&listSink_);
    container_ = std::make_unique<CFileSelCtrlContainer>(Manager());
    // The window is a child of the page that hosts it: when the page goes
    // first, it takes the window along, and the facade must not free it again.
    QObject::connect(container_.get(), &QObject::destroyed, [this] { (void)container_.release(); });
    container_->LeftView().SetSearchClosedHook([this] {
        if (sink_) sink_->OnSearchClosed();
    });
    container_->RightView().SetRecoverHandler([this](CFileNode* record) { return sink_ ? sink_->RecoverFile(record) : -1; });
    // A double click, Enter or the preview pane's command opens the row.
    container_->RightView().SetPreviewHandler([this](FileList_Item* row) {
        if (!container_) return;
        CWndRightView* view = &container_->RightView();
        PreviewFile(PreviewHost{view, sink_, [view](CFileNode* node) { view->FileMarksChanged(node); }}, row);
    });
}

void CFileSelCtrl::SetSink(IFileSelCtrlSink* sink) {
    sink_ = sink;
    if (sink) {
        Manager().SetSelectionSink([sink](bool anyChecked) { sink->OnSelectionChanged(anyChecked); });
        // The preview pane reads the shown file through the scanned device.
        PreviewLoader::SetDeviceSource([sink]() -> IStorageDevice* {
            IStorageDevice* device = nullptr;
            return sink->GetScanDevice(device);
        });
    } else {
        Manager().SetSelectionSink({});
        PreviewLoader::SetDeviceSource({});
    }
}

CFileSelCtrl::~CFileSelCtrl() {
    SetSink(nullptr);
    // A list fill still reading the found records must end before the
    // nodes that name them go.
    listSink_.CancelFillAndWait();
    Manager().SetListData(nullptr);
    container_.reset();
    // The list stores outlive the browser: their rows must not name nodes
    // of roots that go now.
    listSink_.Reset();
    Manager().ReleaseRoots();
}

CFileVirtualNodeManager& CFileSelCtrl::Manager() const { return CFileVirtualNodeManager::GetInstance(); }

void CFileSelCtrl::SetRootCaption(const char* caption) { Manager().SetRootCaption(caption); }

// Filing takes the model lock, which the user-interface thread never takes:
// there a batch is filed by a worker while this thread handles its events.
void CFileSelCtrl::AddFileNodes(const std::vector<CFileNode*>& nodes, int) {
    platform::ui::RunOffUiThread([&] {
        for (CFileNode* node : nodes) Manager().InsertNode(node);
    });
}

void CFileSelCtrl::AddFileTree(CFileNode* root, int deep) {
    platform::ui::RunOffUiThread([&] { Manager().AddFileSystemNode(root, nullptr, nullptr, deep != 0); });
}

void CFileSelCtrl::RemoveFileTree(CFileNode* root) {
    // The user cannot act on nodes while they go, and the preview drops the
    // file it shows before its record can go.
    OnContainerThread([](CFileSelCtrlContainer& c) {
        c.setEnabled(false);
        c.ResetPreview();
    });
    Manager().RemoveSource(root);
    OnContainerThread([](CFileSelCtrlContainer& c) { c.setEnabled(true); });
}

template <class F>
void CFileSelCtrl::OnContainerThread(F&& work) {
    CFileSelCtrlContainer* container = container_.get();
    if (!container) return;
    if (QThread::currentThread() == container->thread()) {
        work(*container);
    } else {
        platform::ui::InvokeHandedOff(container, [container, &work] { work(*container); }, Qt::BlockingQueuedConnection);
    }
}

void CFileSelCtrl::SetBusy(int busy) {
    Manager().SetBusy(busy != 0);
    EnableViews(busy == 0);
}

void CFileSelCtrl::EnableViews(bool enable) {
    if (!container_) return;
    CFileSelCtrlContainer* container = container_.get();
    if (QThread::currentThread() == container->thread()) {
        container->EnableViews(enable);
    } else {
        platform::ui::InvokeHandedOff(container, [container, enable] { container->EnableViews(enable); }, Qt::QueuedConnection);
    }
}

void CFileSelCtrl::RefreshNode(CFileNode* node) { Manager().RefreshNode(node); }

int CFileSelCtrl::AddFileNodesFiltered(const std::vector<CFileNode*>& nodes, std::vector<CFileNode*>& accepted, int) {
    platform::ui::RunOffUiThread([&] {
        for (CFileNode* node : nodes)
            if (Manager().InsertNode(node)) accepted.push_back(node);
    });
    return 1;
}

int CFileSelCtrl::AddFileTreeWithCallback(CFileNode* root, NodeCallback callback, void* user, int deep) {
    platform::ui::RunOffUiThread([&] { Manager().AddFileSystemNode(root, callback, user, deep != 0); });
    return 1;
}

void CFileSelCtrl::AddFolderFilter(const char* folder) { Manager().AddFolderFilter(folder); }

void CFileSelCtrl::FileMarksChanged(CFileNode* node) {
    CFileSelCtrlContainer* container = container_.get();
    if (container == nullptr) return;
    if (QThread::currentThread() == container->thread()) {
        container->RightView().FileMarksChanged(node);
    } else {
        platform::ui::InvokeHandedOff(container, [container, node] { container->RightView().FileMarksChanged(node); },
                                  Qt::QueuedConnection);
    }
}

bool CFileSelCtrl::Create(QWidget* parent, const QRect& rect, int controlId) {
    if (!container_ || container_->parentWidget() != nullptr || container_->isVisible()) return false;
    return container_->Create(parent, rect, controlId);
}

bool CFileSelCtrl::MoveWindow(const QRect& rect) {
    if (!container_ || !container_->isVisible()) return false;
    container_->setGeometry(rect);
    container_->PostMessage(kMsgMoved);
    return true;
}

bool CFileSelCtrl::NotifyScanStart() { return container_ && container_->PostMessage(kMsgScanStarted); }

bool CFileSelCtrl::ClearResults() {
    // Queued tree messages must not name nodes that are about to go.
    PumpMessages();
    Manager().Clear();
    listSink_.Reset();
    if (container_) container_->ResetViews();
    Manager().ClearDeepAddFlag();
    EnableViews(false);
    return false;
}

bool CFileSelCtrl::SetLanguage(int languageId) {
    CFileSelCtrlConfig& config = CFileSelCtrlConfig::GetInstance();
    if (!config.SetLanguage(languageId)) return false;
    // Type names come from the system in the current locale. Only this
    // thread reads them (painting, sorting, the preview's facts).
    CFileSelIconManager::GetInstance().Relocalise();
    if (container_) container_->ReloadSkin(config.GetSkinFilePath());
    return true;
}

bool CFileSelCtrl::UpdateCheckStates() {
    Manager().UpdateCheckStates();
    return true;
}

bool CFileSelCtrl::FreezeList(bool freeze) {
    listSink_.SuspendThumbnails(freeze);
    return true;
}

bool CFileSelCtrl::SearchByName(const std::string& text) {
    Manager().SearchByName(text);
    if (!container_) return true;
    // The search runs on its own thread; the tab is shown by the window's thread.
    bool shown = false;
    CFileSelCtrlContainer* container = container_.get();
    auto show = [container, &shown] { shown = container->ShowSearchTab(); };
    if (QThread::currentThread() == container->thread()) {
        show();
    } else {
        platform::ui::InvokeHandedOff(container, show, Qt::BlockingQueuedConnection);
    }
    return shown;
}

bool CFileSelCtrl::CloseSearchTab() { return container_ && container_->CloseSearchTab(); }

bool CFileSelCtrl::SaveScanResult(IRSData* file, IDIRBuildCallback* progress) {
    return Manager().SaveToScanResult(file, progress);
}

bool CFileSelCtrl::LoadScanResult(IRSData* file, IDIRBuildCallback* progress, std::vector<CFileNode*>& out) {
    return Manager().LoadFromScanResult(file, progress, out);
}

void CFileSelCtrl::PumpMessages() { QCoreApplication::sendPostedEvents(); QCoreApplication::processEvents(); }

}  // namespace FileSelCtrl
