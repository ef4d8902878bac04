#include "wizard/results/ResultsPageHooks.h"

#include <mutex>

namespace UiCtrl {

namespace {
std::mutex hooksMutex;
ResultsPageHooks& Hooks() {
    static ResultsPageHooks hooks;
    return hooks;
}
}  // namespace

void SetResultsPageHooks(ResultsPageHooks hooks) {
    std::lock_guard lock(hooksMutex);
    Hooks() = std::move(hooks);
}

ResultsPageHooks GetResultsPageHooks() {
    std::lock_guard lock(hooksMutex);
    return Hooks();
}

}  // namespace UiCtrl
