/*
 * Keeps one process-wide set of root paths behind a mutex; callers get a copy, so later changes do
 * not reach them.
 */
#include "platform/os/BlockDeviceRoots.h"

#include <mutex>

namespace platform {
namespace {
std::mutex g_lock;
BlockDeviceRoots& Roots() {
    static BlockDeviceRoots roots;
    return roots;
}
}  // namespace

BlockDeviceRoots GetBlockDeviceRoots() {
    std::lock_guard guard(g_lock);
    return Roots();
}

void SetBlockDeviceRootsForTests(const BlockDeviceRoots& roots) {
    std::lock_guard guard(g_lock);
    Roots() = roots;
}

}  // namespace platform
