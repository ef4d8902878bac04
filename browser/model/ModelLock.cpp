/*
 * Both ways of taking the mutex check the calling thread first, so a forbidden call aborts even
 * when the mutex is free and nothing would have waited.
 */
#include "browser/model/ModelLock.h"

#include <cstdio>
#include <cstdlib>

#include "platform/ui/UiThread.h"

namespace FileSelCtrl {
namespace {

void RefuseOnUiThread() {
    if (!platform::ui::IsUiThread()) return;
    std::fputs("the user-interface thread took the browser's model lock\n", stderr);
    std::abort();
}

}  // namespace

void ModelLock::lock() {
    RefuseOnUiThread();
    mutex_.lock();
}

bool ModelLock::try_lock() {
    RefuseOnUiThread();
    return mutex_.try_lock();
}

}  // namespace FileSelCtrl
