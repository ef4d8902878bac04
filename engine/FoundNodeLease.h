// Found nodes belong to the controller (or the loaded trees) that made them
// and are deleted when the results are released. A thread that reads found
// nodes outside the scan (a preview loader, the selection count) takes a hold
// for as long as it reads; the release first retires the results, which
// waits for every hold and refuses any later one on the same results.
#pragma once

#include <cstdint>
#include <shared_mutex>
#include <utility>

class FoundNodeLease {
public:
    using Generation = std::uint64_t;

    // A shared hold on the found nodes of one generation; empty when they
    // were released already. Given back when it goes.
    class Hold {
    public:
        Hold() = default;
        explicit operator bool() const { return lock_.owns_lock(); }

    private:
        friend class FoundNodeLease;
        explicit Hold(std::shared_lock<std::shared_mutex> lock) : lock_(std::move(lock)) {}
        std::shared_lock<std::shared_mutex> lock_;
    };

    // The generation of the found nodes that exist now; a worker notes it
    // when it is handed a node.
    static Generation Current();
    static Hold Take(Generation generation);
    // Called before found nodes are deleted: waits until no hold is left and
    // starts a new generation. Never from a thread that holds one.
    static void Retire();
};
