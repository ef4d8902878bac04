// Memory the process freed, handed back to the system: the allocator keeps
// what a thread freed for that thread's next allocations, so a check that
// held a large share on one thread and ended would still count in the
// process's size while a check on another thread takes the same share.
#pragma once

namespace platform {

// Gives the system back the free pages the allocator holds, of every thread.
void ReturnFreedMemory();

}  // namespace platform
