#include "storage/StopOwner.h"

#include <atomic>

namespace stop_owner {

namespace {

std::atomic<Id> g_nextReader{1};
thread_local Id t_reader = 0;  // 0: not asked yet, a reader of its own from then on

}  // namespace

Id Current() {
    if (t_reader == 0) t_reader = g_nextReader.fetch_add(1);
    return t_reader;
}

WorkFor::WorkFor(Id reader) : before_(Current()) { t_reader = reader; }

WorkFor::~WorkFor() { t_reader = before_; }

}  // namespace stop_owner
