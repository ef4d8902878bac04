// Who a stop belongs to: the reader that made it (a scan, a recovery, a
// background check, a preview, a thumbnail). A thread reads for a reader of
// its own unless it works for another one (the deep scan's read-ahead works
// for the scan that started it): a stop added on a thread (DamageStopScope)
// ends the waits and reads of that thread's reader, and never cuts, fails or
// gives up a read another reader makes.
#pragma once

#include <cstdint>

namespace stop_owner {

using Id = std::uint64_t;

// The reader the calling thread reads for (never 0).
Id Current();

// While one lives, the calling thread reads for `reader`: the stops that
// reader added reach this thread's reads, and a stop added here is its.
class WorkFor {
public:
    explicit WorkFor(Id reader);
    ~WorkFor();
    WorkFor(const WorkFor&) = delete;
    WorkFor& operator=(const WorkFor&) = delete;

private:
    Id before_;
};

}  // namespace stop_owner
