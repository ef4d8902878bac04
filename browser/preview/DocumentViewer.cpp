#include "browser/preview/DocumentViewer.h"

#include <QCoreApplication>
#include <chrono>

#include "browser/preview/CompoundFile.h"
#include "browser/preview/InputFreeze.h"
#include "platform/os/ChildProcess.h"
#include "platform/os/Paths.h"

namespace FileSelCtrl {
namespace {

constexpr auto kPollStep = std::chrono::milliseconds(10);

}  // namespace

ViewerOutcome RunExternalDocumentViewer(const std::string& tempPath, const std::string& displayName, bool skipCheck) {
    if (!skipCheck && !OpenCompoundFile(tempPath)) return ViewerOutcome::NotACompoundFile;
    const std::string program = (platform::ProgramDir() / kDocumentViewerProgram).string();
    auto viewer = platform::ChildProcess::Start({program, tempPath + "|" + displayName});
    if (!viewer) return ViewerOutcome::NotStarted;
    {
        // The wait turns the event loop itself; it never blocks it for more than a step.
        InputFreeze freeze;
        while (!viewer->WaitFor(kPollStep)) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return viewer->ExitCode() == 0 ? ViewerOutcome::Shown : ViewerOutcome::Failed;
}

}  // namespace FileSelCtrl
