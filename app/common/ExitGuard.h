// An exit() while the main window runs: Qt's X11 plugin calls it from inside
// the event loop when the display goes away (a logout, a dropped ssh -X).
// The exit handlers would then free the statics that the windows, the
// browser and a running scan thread still use, under their feet. While a
// guard lives, such an exit stops a running scan (only its stop flag is set)
// and ends the process at once with kExitDisplayGone, freeing nothing; the
// notice it leaves says whether a scan was stopped. Outside a guard's life
// exit works as usual.
#pragma once

#include <functional>

class ExitGuard {
public:
    static constexpr int kExitDisplayGone = 1;
    // What such an end writes on the standard error: with a scan running,
    // and without one.
    static constexpr const char* kEndNotice = "The program window went away: the scan was stopped and the program ends.\n";
    static constexpr const char* kIdleEndNotice = "The program window went away: the program ends.\n";

    // `stopWork` runs in the exit handler on the thread that called exit:
    // it must only ask a running scan to stop, never wait for it, and answer
    // whether there was one to stop.
    explicit ExitGuard(std::function<bool()> stopWork);
    ~ExitGuard();
    ExitGuard(const ExitGuard&) = delete;
    ExitGuard& operator=(const ExitGuard&) = delete;

    // Exit handlers run last registered first: statics made since the guard
    // (the browser's model, a scan's tables) would be freed before it acts.
    // Called when such statics may have come, it puts the guard first again.
    static void Rearm();
};
