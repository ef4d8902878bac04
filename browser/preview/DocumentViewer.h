// Starts the separate document viewer "paperwick" in the program folder on
// the temporary copy of a Word or Excel file and waits for it to end. The
// viewer gets one argument, "<copy>|<display name>", from an argument vector
// (never a shell). While it runs, the program's windows take no user input
// (it is dropped, not kept for later) but go on painting and running timers;
// a click on them brings the viewer forward, and closing one of them (by the
// window manager or by a skinned caption's close button) ends the wait. The viewer says that its window is up by writing the line
// "window <id>" (its window-system id) on its standard output: one that has
// not done so within the window limit is ended, with every process it
// started (its whole process group). While it runs, a note over the active
// window says what the program waits for.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace FileSelCtrl {

inline constexpr const char* kDocumentViewerProgram = "paperwick";
// The note that says, during the wait, what the program waits for.
inline constexpr const char* kViewerWaitNoteName = "viewerWaitNote";

enum class ViewerOutcome {
    NotACompoundFile,  // checked and refused: nothing was started
    NotStarted,        // the viewer is missing or cannot run
    Failed,            // it ended with a code other than 0 or by a signal before showing a window
    Shown,             // it ended normally, or in any way after showing its window
    NoWindow,          // no window of it came up in time: it was ended
    Interrupted,       // the user closed a window of the program: it was ended
};

// How long a viewer has to name its window (10 s unless set otherwise);
// a zero or negative limit restores the 10 s.
std::chrono::milliseconds ViewerWindowLimit();
void SetViewerWindowLimit(std::chrono::milliseconds limit);

struct ViewerWait {
    std::chrono::milliseconds windowLimit = ViewerWindowLimit();
    // Brings the viewer's window forward (0 while it has named none); the
    // default raises and activates it through the window system.
    std::function<void(std::uint64_t window)> bringForward;
};

// Unless skipCheck, the copy must open as a compound file first.
ViewerOutcome RunExternalDocumentViewer(const std::string& tempPath, const std::string& displayName, bool skipCheck,
                                        const ViewerWait& wait = {});

// The window id of a "window <id>" line in what the viewer wrote; 0 without one.
std::uint64_t ViewerWindowFromOutput(const std::string& output);

}  // namespace FileSelCtrl
