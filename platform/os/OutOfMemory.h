// What happens when memory runs out: one process-wide hook (installed by the
// application: log, tell the user, write the dump, end the process), reached
// from MemAlloc and from operator new through the new-handler.
#pragma once

namespace platform {

using OutOfMemoryHook = void (*)();

// Installs the hook (nullptr: none) and the new-handler that leads to it.
void SetOutOfMemoryHook(OutOfMemoryHook hook);

// Calls the hook; when there is none, or it returns, writes a short notice to
// standard error and aborts. Never returns.
[[noreturn]] void OnOutOfMemory();

}  // namespace platform
