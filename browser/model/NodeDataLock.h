// The short lock over the browser nodes' containers (children, child maps,
// file lists, captions). The scan thread takes it exclusively only for the
// moment of a change and never while it waits for a window; the user-interface
// thread and the list workers take it shared to copy. It is separate from the
// node manager's lock, which the scan thread holds across its synchronous
// messages to the tree windows and which the user-interface thread therefore
// never takes.
#pragma once

#include <mutex>
#include <shared_mutex>

namespace FileSelCtrl {

std::shared_mutex& NodeDataLock();

using NodeWriteLock = std::unique_lock<std::shared_mutex>;
using NodeReadLock = std::shared_lock<std::shared_mutex>;

}  // namespace FileSelCtrl
