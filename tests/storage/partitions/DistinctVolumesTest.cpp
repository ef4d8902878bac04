// Which partitions of a table hold a volume of their own: one named many
// times is scanned once, through its longest entry; overlapping ones are not
// both scanned; distinct ones all are.
#include "storage/partitions/DistinctVolumes.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using Kind = VolumeChoice::Kind;

// Runs lists of sector extents through ChooseDistinctVolumes and compares the choice made for each
// entry. Among entries with one start the longest is scanned and the others point to it; an entry
// that overlaps a scanned one with another start points to that one instead. Choices come back in
// the order of the extents, so an index means the same entry in both lists.
struct Case {
    const char* what;
    std::vector<SectorExtent> extents;
    std::vector<VolumeChoice> expected;
};

TEST(DistinctVolumes, EachVolumeIsScannedOnceAndScannedExtentsNeverOverlap) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // An extent ends before start + count: {2048, 1000} covers sectors 2048 to 3047, so an entry
    // at 3047 overlaps and one at 3048 does not.
    const Case cases[] = {
        {"distinct partitions", {{2048, 1000}, {3048, 1000}, {10000, 5}}, {{Kind::kScan, 0}, {Kind::kScan, 0}, {Kind::kScan, 0}}},
        {"one entry four times", {{2048, 1000}, {2048, 1000}, {2048, 1000}, {2048, 1000}},
         {{Kind::kScan, 0}, {Kind::kSameVolume, 0}, {Kind::kSameVolume, 0}, {Kind::kSameVolume, 0}}},
        {"the longer reading of one start is scanned", {{2048, 500}, {2048, 1000}, {2048, 700}},
         {{Kind::kSameVolume, 1}, {Kind::kScan, 0}, {Kind::kSameVolume, 1}}},
        {"an entry starting inside a scanned one", {{2048, 1000}, {3047, 10}, {3048, 10}},
         {{Kind::kScan, 0}, {Kind::kOverlaps, 0}, {Kind::kScan, 0}}},
        {"an entry holding a scanned one", {{3000, 10}, {2048, 2000}}, {{Kind::kScan, 0}, {Kind::kOverlaps, 0}}},
        {"ends past the largest sector number", {{kMax - 10, kMax}, {kMax - 5, kMax}, {0, kMax - 10}},
         {{Kind::kScan, 0}, {Kind::kOverlaps, 0}, {Kind::kScan, 0}}},
        {"empty extents share nothing", {{100, 0}, {100, 0}, {50, 0}}, {{Kind::kScan, 0}, {Kind::kSameVolume, 0}, {Kind::kScan, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<VolumeChoice> got = ChooseDistinctVolumes(c.extents);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.expected[i].kind) << i;
            // The index is compared just for entries that refer to another; the 0 in scanned rows
            // is filler.
            if (got[i].kind != Kind::kScan) {
                EXPECT_EQ(got[i].other, c.expected[i].other) << i;
            }
        }
    }
}

}  // namespace
