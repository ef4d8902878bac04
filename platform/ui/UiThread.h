// Which thread is the user-interface thread, and a way for it to have work
// done that must not run on it (work that takes a lock other threads hold
// for long) while it keeps handling its events.
#pragma once

#include <functional>

namespace platform::ui {

// True on the thread of the application object; false on every other
// thread, and on every thread while there is no application object.
bool IsUiThread();

// Runs `work` here when this is not the user-interface thread; on that
// thread runs it on a short-lived thread of its own and handles events
// until it has returned.
void RunOffUiThread(const std::function<void()>& work);

// Queues `work` to run on the user-interface thread behind everything posted
// before it; safe from any thread, also while the application object ends.
// False (and nothing runs) while there is no application object or once its
// end has begun.
bool PostToUiThread(std::function<void()> work);

}  // namespace platform::ui
