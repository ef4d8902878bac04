// Mounted rows first, in mount-path order; the others keep their collected order.
#include "storage/collection/PartitionCollection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reduces the rows to their labels, in order, so that one comparison checks the whole order and a
// failure prints readable names.
std::vector<std::string> Labels(const std::vector<PartitionEntry>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.label);
    return out;
}

TEST(PartitionSort, MountedFirstThenCollectedOrder) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> rows;  // label, mount path
        std::vector<std::string> expected;
    };
    // In the first case /media/F, /media/D and /media/E come out as d, e, f, and x, y follow as
    // collected. The third case gives two rows the same path: they must stay 2, 1, so the sort has
    // to be stable.
    const std::vector<Case> cases = {
        {{{"f", "/media/F"}, {"x", ""}, {"d", "/media/D"}, {"y", ""}, {"e", "/media/E"}}, {"d", "e", "f", "x", "y"}},
        {{{"c", ""}, {"a", ""}, {"b", ""}}, {"c", "a", "b"}},
        {{{"2", "/same"}, {"1", "/same"}}, {"2", "1"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<PartitionEntry> rows;
        for (const auto& [label, path] : c.rows) {
            rows.emplace_back();
            rows.back().label = label;
            rows.back().mountPath = path;
        }
        CCollectAllBasicPartitionandDynamicVolume::sort(rows);
        EXPECT_EQ(Labels(rows), c.expected);
    }
}

}  // namespace
