// Helpers of the recovery tests: a scan driver holding made-up result trees
// over an in-memory device, a shell and prompts that record instead of
// acting, and a driver that acts on each modal dialog as it opens.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/scan/RecoveryGraph.h"
#include "platform/os/Event.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/Shell.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "wizard/recovery/ExportResult.h"
#include "wizard/recovery/SelExportPathDlg.h"

namespace rectest {

using writer_test::FakeFile;
using writer_test::TreeMaker;

// A scan driver whose first target reads `device` and whose result roots are
// trees made here (owned here, outliving the driver's use of them).
struct ScanWithRoots {
    explicit ScanWithRoots(std::shared_ptr<IStorageDevice> device) {
        PartitionEntry entry;
        entry.device = std::move(device);
        entry.label = "Test";
        graph.AddScanPartition(&entry, 0);
    }
    ~ScanWithRoots() {
        for (CFileSystemNode* root : graph.GetRootNodes()) graph.RemoveRootNode(root);
    }
    // A new result root.
    TreeMaker& NewTree(const char* name, std::int64_t clusterBase = 100, std::int32_t spc = 1) {
        TreeMaker& tree = trees.emplace_back(name, clusterBase, spc);
        graph.AddRootNode(static_cast<CFileSystemNode*>(tree.root()));
        return tree;
    }

    std::deque<TreeMaker> trees;  // destroyed after the driver has let go
    RecoveryGraph graph{ScanDriverOptions{}};
};

// Holds every read until released, so a cancel can come in the middle.
class GateDevice : public CMemoryStorageDevice {
public:
    GateDevice() : CMemoryStorageDevice(storage_test::StampedBytes(4096)) {}
    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        reading = true;
        gate.Wait();
        return CMemoryStorageDevice::ReadSectors(buffer, first, count);
    }
    platform::Event gate{true, false};
    std::atomic<bool> reading{false};
};

// Records the folders the program asks to open.
class RecordingShell : public platform::ui::Shell {
public:
    RecordingShell() { platform::ui::SetShell(this); }
    ~RecordingShell() override { platform::ui::SetShell(nullptr); }
    bool OpenUrl(const std::string& url) override {
        urls.push_back(url);
        return true;
    }
    bool OpenFolder(const std::string& path) override {
        folders.push_back(path);
        return true;
    }
    std::vector<std::string> urls;
    std::vector<std::string> folders;
};

// Answers message boxes with `answer`, the save prompt with `savePath` and
// the open prompt with `openPath`.
class AnsweringPrompts : public platform::ui::Prompts {
public:
    AnsweringPrompts() { platform::ui::SetPromptsOverride(this); }
    ~AnsweringPrompts() override { platform::ui::SetPromptsOverride(nullptr); }
    int MessageBox(QWidget*, const std::string& text, const std::string&, int) override {
        texts.push_back(text);
        return answer;
    }
    std::optional<std::string> OpenFileName(QWidget*, const std::string&, const std::string&) override { return openPath; }
    std::optional<std::string> SaveFileName(QWidget*, const std::string&, const std::string& suggested,
                                            const std::string& filter) override {
        offered = suggested;
        offeredFilter = filter;
        return savePath;
    }
    std::optional<std::string> ChooseFolder(QWidget*, const std::string&, const std::string&) override { return {}; }

    int answer = platform::ui::IDOK;
    std::optional<std::string> savePath;
    std::optional<std::string> openPath;
    std::string offered, offeredFilter;
    std::vector<std::string> texts;
};

// Calls `act` once for every modal dialog that opens while it lives (after
// the dialog's events have been handled), so a test can press its buttons.
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(QWidget*)> act) : act_(std::move(act)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    int count = 0;  // dialogs acted on

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        // Dialogs live on the stack: a new one may reuse a gone one's address.
        for (const QPointer<QWidget>& w : handled_)
            if (w.data() == modal) return;
        handled_.emplace_back(modal);
        ++count;
        act_(modal);
    }
    std::function<void(QWidget*)> act_;
    std::vector<QPointer<QWidget>> handled_;
    QTimer timer_;
};

// For a ModalDriver: picks `folder` in the target dialog and presses OK; OK
// on the result.
inline std::function<void(QWidget*)> PickAndConfirm(const std::string& folder) {
    return [folder](QWidget* w) {
        if (auto* pick = dynamic_cast<SelExportPathDlg*>(w)) {
            pick->OnFolderSelected(folder);
            pick->PostMessage(platform::ui::WM_COMMAND, SelExportPathDlg::kOkButton, 0);
        } else if (auto* result = dynamic_cast<ExportResult*>(w)) {
            result->PostMessage(platform::ui::WM_COMMAND, ExportResult::kOk, 0);
        }
    };
}

}  // namespace rectest
