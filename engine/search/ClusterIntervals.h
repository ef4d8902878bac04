// Cluster intervals [begin, end), kept sorted, disjoint and joined where they
// touch.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

class ClusterIntervals {
public:
    struct Interval {
        std::int64_t begin = 0;
        std::int64_t end = 0;
    };

    void Insert(std::int64_t begin, std::int64_t end);
    // The parts of [begin, end) the set covers, in order, appended to `out`.
    void Intersect(std::int64_t begin, std::int64_t end, std::vector<Interval>& out) const;

private:
    std::map<std::int64_t, std::int64_t> intervals_;  // begin -> end
};
