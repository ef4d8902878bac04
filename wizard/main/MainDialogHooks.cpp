/*
 * Keeps one process-wide set of main dialog hooks behind a mutex; the getter returns a copy, so
 * callers run hooks without the lock.
 */
#include "wizard/main/MainDialogHooks.h"

#include <mutex>

namespace UiCtrl {

namespace {
std::mutex hooksMutex;
MainDialogHooks& Hooks() {
    static MainDialogHooks hooks;
    return hooks;
}
}  // namespace

void SetMainDialogHooks(MainDialogHooks hooks) {
    std::lock_guard lock(hooksMutex);
    Hooks() = std::move(hooks);
}

MainDialogHooks GetMainDialogHooks() {
    std::lock_guard lock(hooksMutex);
    return Hooks();
}

}  // namespace UiCtrl
