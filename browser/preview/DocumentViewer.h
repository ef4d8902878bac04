// Starts the separate document viewer "paperwick" in the program folder on
// the temporary copy of a Word or Excel file and waits for it to end. The
// viewer gets one argument, "<copy>|<display name>", from an argument vector
// (never a shell). While it runs, the program's windows take no user input
// (it is dropped, not kept for later) but go on painting and running timers.
#pragma once

#include <string>

namespace FileSelCtrl {

inline constexpr const char* kDocumentViewerProgram = "paperwick";

enum class ViewerOutcome {
    NotACompoundFile,  // checked and refused: nothing was started
    NotStarted,        // the viewer is missing or cannot run
    Failed,            // it ended with an exit code other than 0 or by a signal
    Shown,             // it ran and ended normally
};

// Unless skipCheck, the copy must open as a compound file first.
ViewerOutcome RunExternalDocumentViewer(const std::string& tempPath, const std::string& displayName, bool skipCheck);

}  // namespace FileSelCtrl
