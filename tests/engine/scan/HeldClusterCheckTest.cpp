// Which clusters of a deleted file other data now holds: the volume's
// allocation map, present files' extents, and newer deleted files claiming
// the same clusters; cut at the file's size and valid data, never counting a
// cluster twice, never marking a present file or a folder.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/IDataRunList.h"
#include "engine/search/HeldClusterCheck.h"
#include "tests/engine/TestFileProperties.h"

namespace {

constexpr std::int64_t kCluster = 1024;

struct FileSpec {
    const char* name;
    bool deleted;
    std::int64_t size;
    std::vector<DataRun> runs;
    std::uint64_t time = 100;
    std::uint16_t attributes = 0;
};

platform::RefPtr<TestFileProperties> Make(const FileSpec& f) {
    auto p = TestFileProperties::Make(f.name, f.size, f.attributes);
    p->state = f.deleted ? kStateDeleted : 0;
    p->times[1] = f.time;
    CNoneResidentNTFSDataRunList list;
    for (const DataRun& r : f.runs) list.AddRun(r);
    p->runs = PackedDataRuns::Pack(&list);
    return p;
}

TEST(HeldClusterCheck, CountsTheClustersOthersHoldAndMarksOnlyThoseFiles) {
    ScopedTestKinds kinds;
    struct Case {
        const char* what;
        std::vector<FileSpec> files;
        std::set<std::int64_t> allocated;  // the map's used clusters; empty: no map
        bool withMap;
        std::vector<std::int64_t> held;    // per file, in order
    };
    const Case cases[] = {
        {"a deleted file in free clusters is left alone", {{"a", true, 3000, {{10, 3}}}}, {1, 2}, true, {0}},
        {"clusters the map gives away count", {{"a", true, 3000, {{10, 3}}}}, {11, 12}, true, {2}},
        {"only clusters the size covers are asked", {{"a", true, 1500, {{10, 4}}}}, {12, 13}, true, {0}},
        {"a sparse run takes no cluster", {{"a", true, 3000, {{DataRun::kSparse, 2}, {10, 1}}}}, {0, 1}, true, {0}},
        {"a present file's extents count without a map",
         {{"live", false, 8000, {{20, 8}}}, {"a", true, 4096, {{18, 4}}}}, {}, false, {0, 2}},
        {"a cluster in the map and a present file counts once",
         {{"live", false, 2048, {{11, 2}}}, {"a", true, 4096, {{10, 4}}}}, {11, 12, 13}, true, {0, 0 + 3}},
        {"of two deleted claimants the older is marked",
         {{"old", true, 4096, {{10, 4}}, 100}, {"new", true, 2048, {{12, 2}}, 200}}, {}, false, {2, 0}},
        {"of claimants with the same time the one starting lower is the later",
         {{"one", true, 4096, {{10, 4}}, 100}, {"two", true, 2048, {{12, 2}}, 100}}, {}, false, {0, 2}},
        {"claimants with the same time and start are both marked",
         {{"one", true, 4096, {{10, 4}}, 100}, {"two", true, 2048, {{10, 2}}, 100}}, {}, false, {2, 2}},
        {"the start is the first run's, not the lowest cluster",
         {{"one", true, 4096, {{20, 2}, {10, 2}}, 100}, {"two", true, 6144, {{15, 6}}, 100}}, {}, false, {1, 0}},
        {"a folder is never marked, but holds its clusters for others",
         {{"dir", true, 0, {{30, 1}}, 300, kAttrFolder}, {"a", true, 2048, {{29, 2}}, 100}}, {}, false, {0, 1}},
        {"a present file is never marked", {{"live", false, 2048, {{10, 2}}}}, {10, 11}, true, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<platform::RefPtr<TestFileProperties>> props;
        HeldClusterCheck check(kCluster);
        for (const FileSpec& f : c.files) {
            props.push_back(Make(f));
            check.Add(props.back().get());
        }
        HeldClusterCheck::AllocationCount map;
        if (c.withMap)
            map = [&c](std::int64_t first, std::int64_t count) {
                std::int64_t n = 0;
                for (std::int64_t k = first; k < first + count; ++k) n += c.allocated.contains(k);
                return n;
            };
        std::size_t expectedMarked = 0;
        for (std::int64_t h : c.held) expectedMarked += h > 0;
        EXPECT_EQ(check.Mark(map), expectedMarked);
        for (std::size_t i = 0; i < props.size(); ++i) {
            SCOPED_TRACE(c.files[i].name);
            EXPECT_EQ(props[i]->GetHeldClusters(), c.held[i]);
            EXPECT_EQ((props[i]->GetState() & kStateDamaged) != 0, c.held[i] > 0);
        }
    }
}

TEST(HeldClusterCheck, AFileAddedTwiceDoesNotHoldItsOwnClusters) {
    ScopedTestKinds kinds;
    auto p = Make({"a", true, 4096, {{10, 4}}});
    HeldClusterCheck check(kCluster);
    check.Add(p.get());
    check.Add(p.get());
    EXPECT_EQ(check.Mark({}), 0u);
    EXPECT_EQ(p->GetHeldClusters(), 0);
}

TEST(ClusterIntervals, InsertJoinsAndIntersectCuts) {
    ClusterIntervals set;
    for (auto [b, e] : {std::pair{10, 12}, {14, 16}, {12, 14}, {20, 25}, {5, 6}}) set.Insert(b, e);
    std::vector<ClusterIntervals::Interval> out;
    set.Intersect(0, 100, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].begin, 5);
    EXPECT_EQ(out[1].begin, 10);
    EXPECT_EQ(out[1].end, 16);
    EXPECT_EQ(out[2].end, 25);
    out.clear();
    set.Intersect(11, 22, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].begin, 11);
    EXPECT_EQ(out[0].end, 16);
    EXPECT_EQ(out[1].begin, 20);
    EXPECT_EQ(out[1].end, 22);
}

}  // namespace
