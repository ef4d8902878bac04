// Waiting on the user-interface thread without blocking it: the wait keeps
// handling events, so a worker that sends to a window meanwhile is answered
// instead of deadlocking.
#pragma once

#include <functional>

namespace platform::ui {

// Handles events until `finished` returns true or `timeoutMs` passes (-1:
// no limit). True when finished.
bool WaitWhilePumping(const std::function<bool()>& finished, int timeoutMs = -1);

}  // namespace platform::ui
