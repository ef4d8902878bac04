/*
 * Holds are shared locks on one process-wide mutex; retiring takes it exclusively and raises the
 * generation, so older generation numbers no longer match.
 */
#include "engine/FoundNodeLease.h"

#include <atomic>
#include <mutex>

namespace {

struct LeaseState {
    std::shared_mutex mutex;
    std::atomic<FoundNodeLease::Generation> generation{1};
};

LeaseState& State() {
    static LeaseState state;
    return state;
}

}  // namespace

FoundNodeLease::Generation FoundNodeLease::Current() { return State().generation.load(); }

FoundNodeLease::Hold FoundNodeLease::Take(Generation generation) {
    // Locking comes before the comparison, otherwise Retire could run between the two.
    std::shared_lock lock(State().mutex);
    // Retire changes the generation only while no hold is out.
    if (State().generation.load() != generation) return Hold();
    return Hold(std::move(lock));
}

void FoundNodeLease::Retire() {
    std::unique_lock lock(State().mutex);
    State().generation.fetch_add(1);
}
