// Reading found-file content at offsets through the runs, holes, the end of
// the file, failed reads, and data inside the record.
#include <gtest/gtest.h>

#include "engine/content/CFoundFileReader.h"
#include "engine/content/RecordContentReaders.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/engine/writer/WriterTestSupport.h"

using namespace writer_test;

namespace {

// Cluster c starts at sector kBase + 8 * c, so cluster 100 is sector 816 and cluster 3 is sector
// 40. The expected bytes below are worked out the same way.
constexpr std::int64_t kBase = 16;

struct ReaderFixture : ::testing::Test {
    // 4096-byte clusters (8 sectors).
    CMemoryStorageDevice device{storage_test::StampedBytes(2048)};
    TreeMaker tree{"NTFS", kBase, 8};
    // Each run is {first cluster, cluster count}, with -1 for a hole. The runs are set once the
    // file is in the tree, so a reader is opened only after this returns.
    CFileNode* Add(std::int64_t size, std::vector<DataRun> runs) {
        CFileNode* node = nullptr;
        tree.Add(tree.root(), FakeFile::Make("f", size), kChecked, &node)->runs = std::move(runs);
        return node;
    }
};

TEST_F(ReaderFixture, ReadsAcrossRunsAndHoles) {
    // File offsets 0, 4096, 8192 and 12288 fall on cluster 100, cluster 50, the hole and cluster
    // 60. The clusters are out of disk order, so reading straight on from cluster 100 would give
    // the wrong bytes.
    CFileNode* node = Add(4 * 4096, {{100, 1}, {50, 1}, {-1, 1}, {60, 1}});
    CFoundFileReader reader;
    ASSERT_TRUE(reader.Open(&device, node));
    const auto c100 = Units(kBase + 800, 8), c50 = Units(kBase + 400, 8), c60 = Units(kBase + 480, 8);
    struct Case {
        std::int64_t offset;
        std::uint32_t length;
        std::vector<std::uint8_t> expect;
    } cases[] = {
        // 96 bytes from the end of cluster 100, 104 from the start of cluster 50.
        {4000, 200, [&] {
             std::vector<std::uint8_t> v(c100.end() - 96, c100.end());
             v.insert(v.end(), c50.begin(), c50.begin() + 104);
             return v;
         }()},
        {8192 + 10, 20, std::vector<std::uint8_t>(20, 0)},  // inside the hole
        {3 * 4096 - 5, 10, [&] {
             // Offset 12283 is five bytes before the hole ends: five zeros, then the first five
             // bytes of cluster 60.
             std::vector<std::uint8_t> v(5, 0);
             v.insert(v.end(), c60.begin(), c60.begin() + 5);
             return v;
         }()},
        {4 * 4096 - 3, 100, std::vector<std::uint8_t>(c60.end() - 3, c60.end())},  // cut at the end
    };
    for (const Case& c : cases) {
        // The 0xEE fill makes a hole the reader left unwritten differ from the zeros expected.
        std::vector<std::uint8_t> out(c.length + 16, 0xEE);
        std::uint32_t got = 0;
        EXPECT_TRUE(reader.Read(c.offset, out.data(), c.length, &got)) << c.offset;
        ASSERT_EQ(got, c.expect.size()) << c.offset;
        EXPECT_TRUE(std::equal(c.expect.begin(), c.expect.end(), out.begin())) << c.offset;
    }
    // Starts at 7 so that the 0 checked below must have been set by the failed read.
    std::uint32_t got = 7;
    std::uint8_t byte = 0;
    EXPECT_FALSE(reader.Read(4 * 4096, &byte, 1, &got)) << "at the end";
    EXPECT_EQ(got, 0u);
}

TEST_F(ReaderFixture, ShortFileAndFailures) {
    // 600 bytes end 88 bytes into the cluster's second sector, so the count must stop at the
    // file's size, not at a sector or cluster.
    CFileNode* node = Add(600, {{3, 1}});
    CFoundFileReader reader;
    ASSERT_TRUE(reader.Open(&device, node));
    std::vector<std::uint8_t> out(1024);
    std::uint32_t got = 0;
    EXPECT_TRUE(reader.Read(0, out.data(), 1024, &got));
    EXPECT_EQ(got, 600u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 600, Units(kBase + 24, 2).begin()));

    // This is the file's first sector, already read once through the same open reader: the next
    // read must fail, not repeat the earlier bytes.
    device.SetUnreadable(kBase + 24, 1);
    EXPECT_FALSE(reader.Read(0, out.data(), 10, &got));

    EXPECT_FALSE(CFoundFileReader().Open(&device, Add(0, {{1, 1}}))) << "empty file";
    EXPECT_FALSE(CFoundFileReader().Open(nullptr, node));
    EXPECT_FALSE(CFoundFileReader().OpenAt(&device, node, 0, 0)) << "no cluster size";
    CFileNode* noRuns = Add(10, {});
    static_cast<FakeFile*>(noRuns->GetProperties())->hasRuns = false;
    EXPECT_FALSE(CFoundFileReader().Open(&device, noRuns));
}

TEST_F(ReaderFixture, ResidentDataIsServedFromTheRecord) {
    const std::string content = "C:\\Users\\me\\old.txt";
    // Never handed to the file reader, yet resident reads succeed only while it lives, so it is
    // held until the reset below.
    auto recordReader = MakeResidentReader(content);
    CFileNode* node = Add(static_cast<std::int64_t>(content.size()), {});
    static_cast<FakeFile*>(node->GetProperties())->resident = true;
    CFoundFileReader reader;
    ASSERT_TRUE(reader.Open(&device, node));
    char out[64] = {};
    std::uint32_t got = 0;
    // The content has 19 characters, so 16 of the 64 asked for come back from offset 3.
    EXPECT_TRUE(reader.Read(3, out, 64, &got));
    EXPECT_EQ(std::string(out, got), content.substr(3));
    // The reader stays open, which shows that the content is fetched at each read and not kept
    // from Open.
    recordReader.reset();
    EXPECT_FALSE(reader.Read(0, out, 4, &got)) << "record not readable";
}

}  // namespace
