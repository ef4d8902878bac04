#include "browser/preview/DocumentViewer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QWindow>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "app/ResourceManager.h"
#include "browser/preview/CompoundFile.h"
#include "browser/preview/InputFreeze.h"
#include "platform/os/CheckedFormat.h"
#include "platform/os/ChildProcess.h"
#include "platform/os/Log.h"
#include "platform/os/Paths.h"
#include "platform/ui/HandOff.h"

namespace FileSelCtrl {
namespace {

constexpr auto kPollStep = std::chrono::milliseconds(10);
// After the wait: the time the viewer has to end by itself before it is ended.
constexpr auto kLastWait = std::chrono::milliseconds(100);
// The code the log gives a viewer ended by the wait.
constexpr int kEndedByWait = 100;
constexpr std::chrono::milliseconds kDefaultWindowLimit{10000};

// User-interface thread only.
std::chrono::milliseconds& WindowLimit() {
    static std::chrono::milliseconds limit = kDefaultWindowLimit;
    return limit;
}

void RaiseForeignWindow(std::uint64_t window) {
    if (window == 0) return;
    // A wrapper of the viewer's window; dropping it leaves the window alone.
    std::unique_ptr<QWindow> foreign(QWindow::fromWinId(static_cast<WId>(window)));
    if (!foreign) return;
    foreign->raise();
    foreign->requestActivate();
}

// What the program waits for while the viewer runs, said over the window the
// user worked in; it goes with the wait.
std::unique_ptr<QLabel> ShowWaitNote(const std::string& displayName) {
    QWidget* over = QApplication::activeWindow();
    auto note = std::make_unique<QLabel>(over, over != nullptr ? Qt::Tool | Qt::FramelessWindowHint : Qt::Window);
    note->setObjectName(kViewerWaitNoteName);
    note->setText(QString::fromStdString(platform::FormatChecked(LoadLangString("ViewerWaiting"), displayName)));
    note->setWordWrap(true);
    note->setMargin(12);
    note->setStyleSheet("QLabel { background: #fffbe6; color: #333333; border: 1px solid #c8b560; }");
    note->setFixedWidth(360);
    note->adjustSize();
    if (over != nullptr) {
        const QRect area = over->frameGeometry();
        note->move(area.center() - QPoint(note->width() / 2, note->height() / 2));
    }
    note->show();
    return note;
}

}  // namespace

std::chrono::milliseconds ViewerWindowLimit() { return WindowLimit(); }

void SetViewerWindowLimit(std::chrono::milliseconds limit) {
    WindowLimit() = limit.count() > 0 ? limit : kDefaultWindowLimit;
}

std::uint64_t ViewerWindowFromOutput(const std::string& output) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("window ", 0) != 0) continue;
        try {
            std::size_t used = 0;
            const std::uint64_t id = std::stoull(line.substr(7), &used, 0);
            if (id != 0) return id;
        } catch (const std::exception&) {
            // not a number: not a window
        }
    }
    return 0;
}

ViewerOutcome RunExternalDocumentViewer(const std::string& tempPath, const std::string& displayName, bool skipCheck,
                                        const ViewerWait& wait) {
    if (!skipCheck && !OpenCompoundFile(tempPath)) return ViewerOutcome::NotACompoundFile;
    const std::string program = (platform::ProgramDir() / kDocumentViewerProgram).string();
    // In a process group of its own: ending it ends what it started too.
    auto viewer = platform::ChildProcess::StartWithOutput({program, tempPath + "|" + displayName},
                                                          platform::ChildProcess::Group::Own);
    if (!viewer) return ViewerOutcome::NotStarted;
    const auto bringForward = wait.bringForward ? wait.bringForward : RaiseForeignWindow;
    std::string said;
    std::uint64_t window = 0;
    QPointer<QWidget> toClose;
    bool ended;
    {
        const std::unique_ptr<QLabel> note = ShowWaitNote(displayName);
        // The wait turns the event loop itself; it never blocks it for more than a step.
        InputFreeze freeze([&] { bringForward(window); });
        const auto limit = std::chrono::steady_clock::now() + wait.windowLimit;
        while (!(ended = viewer->WaitFor(kPollStep))) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (window == 0) {
                said += viewer->ReadOutput();
                window = ViewerWindowFromOutput(said);
            }
            if (freeze.CloseRequested() != nullptr) break;
            if (window == 0 && std::chrono::steady_clock::now() >= limit) break;
        }
        toClose = freeze.CloseRequested();
    }
    // A viewer that ended between two polls may have named its window last.
    if (window == 0) window = ViewerWindowFromOutput(said + viewer->ReadOutput());
    ViewerOutcome outcome;
    if (ended || viewer->WaitFor(kLastWait)) {
        // A viewer that showed its window has shown the document, however it
        // ended: closed through the window manager, it may end with a code.
        // No code: ended by a signal.
        const std::optional<int> code = viewer->ExitCode();
        outcome = code == 0 || window != 0 ? ViewerOutcome::Shown : ViewerOutcome::Failed;
        if (code != 0)
            WriteLog("%s: viewer ended with %d %s\r\n", "RunExternalDocumentViewer", code.value_or(-1),
                     window != 0 ? "after showing its window" : "before showing a window");
    } else {
        viewer->Terminate();
        outcome = ViewerOutcome::NoWindow;
        WriteLog("%s: viewer ended (%d), %s\r\n", "RunExternalDocumentViewer", kEndedByWait,
                 toClose ? "the program is closing" : "no window came up");
    }
    if (toClose) outcome = ViewerOutcome::Interrupted;
    // The close the wait held back goes to its window now.
    if (toClose)
        platform::ui::InvokeHandedOff(
            toClose.data(), [toClose] { if (toClose) toClose->close(); }, Qt::QueuedConnection);
    return outcome;
}

}  // namespace FileSelCtrl
