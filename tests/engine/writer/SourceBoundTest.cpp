// What one recovery writes in all is bounded by the disk it reads: the files
// found whole are written in full, and damaged files whose records claim
// more than the disk holds share what is left, each cut where that ends,
// never refused all together for the room their lengths would take.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/writer/SourceBound.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/support/TempDir.h"
#include "tools/qvscan/Listing.h"

using namespace writer_test;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kBase = 100;
constexpr std::uint16_t kDeletedDamaged = kStateDeleted | kStateDamaged;

platform::FolderSpaceQuery Space(std::uint64_t free) {
    return [=](const std::string&) { return std::optional<platform::FolderSpace>({free, 4096, true, std::nullopt}); };
}

TEST(SourceBound, DamagedFilesShareWhatTheWholeOnesLeaveOfTheDisk) {
    struct File {
        std::int64_t size;
        std::uint16_t state;
        std::vector<DataRun> runs;  // 512-byte clusters
    };
    const struct Case {
        const char* what;
        std::int64_t diskBytes;
        std::vector<File> files;
        std::vector<std::int64_t> bytes;
    } cases[] = {
        {"everything fits", 100'000, {{1000, 0, {{0, 2}}}, {3000, kDeletedDamaged, {{2, 6}}}}, {1000, 3000}},
        {"the whole ones first, the damaged ones in order, cut where the disk ends",
         10'000,
         {{6000, kDeletedDamaged, {{0, 12}}}, {3000, 0, {{20, 6}}}, {6000, kDeletedDamaged, {{0, 12}}},
          {2000, kStateDeleted, {{30, 4}}}},
         {5000, 3000, 0, 2000}},
        {"whole files are written whatever they take", 1000, {{4000, 0, {{0, 8}}}, {500, kDeletedDamaged, {{0, 1}}}},
         {4000, 0}},
        {"a damaged file takes no more than its runs cover",
         10'000,
         {{1'000'000, kDeletedDamaged, {{0, 4}}}, {5000, kDeletedDamaged, {{10, 10}}}, {5000, kDeletedDamaged, {{10, 10}}}},
         {1'000'000, 5000, 2952}},
        {"a damaged file without runs takes nothing", 1000, {{1'000'000, kDeletedDamaged, {}}, {900, kDeletedDamaged, {{0, 2}}}},
         {1'000'000, 900}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TreeMaker t("NTFS", kBase, 1);
        std::vector<writer::FileToWrite> files;
        for (const File& f : c.files) {
            CFileNode* node = nullptr;
            auto made = FakeFile::Make("f", f.size);
            made->state = f.state;
            made->runs = f.runs;
            made->hasRuns = !f.runs.empty();
            t.Add(t.root(), std::move(made), kChecked, &node);
            files.push_back({node, nullptr});
        }
        FixedLocator locator(kBase, 1);
        EXPECT_EQ(writer::BytesWithinSource(files, c.diskBytes, 512, locator), c.bytes);
    }
}

// A 2 MiB disk whose listing names three whole files and a thousand damaged
// deleted ones of a million bytes each: the target has room for 100 MB, not
// for the billion bytes their records claim.
TEST(SourceBound, QvscanWritesTheWholeFilesAndNoMoreThanTheDiskHolds) {
    CMemoryStorageDevice device{storage_test::StampedBytes(4096)};
    const std::int64_t diskBytes = 4096 * 512;
    qvtest::TempDir target;
    TreeMaker t("EXFAT", kBase, 1);
    qvscan::Listing listing;
    std::vector<std::pair<std::string, DataRun>> whole;
    for (int i = 0; i < 1000; ++i) {
        CFileNode* node = nullptr;
        const std::string name = "lie" + std::to_string(i) + ".bin";
        auto made = FakeFile::Make(name, 1'000'000);
        made->state = kDeletedDamaged;
        made->runs = {{static_cast<std::int64_t>(i % 7) * 100, 1954}};
        t.Add(t.root(), std::move(made), kChecked, &node);
        listing.push_back({node, "Junk/" + name});
    }
    for (int i = 0; i < 3; ++i) {
        CFileNode* node = nullptr;
        const std::string name = "live" + std::to_string(i) + ".bin";
        const DataRun run{3000 + i * 40, 40};
        t.Add(t.root(), [&] {
            auto made = FakeFile::Make(name, 20'000);
            made->runs = {run};
            return made;
        }(), kChecked, &node);
        listing.push_back({node, "Keep/" + name});
        whole.emplace_back(name, run);
    }
    const fs::path dir = target.path() / "out";
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    const int status = qvscan::RecoverListing("quick", listing, &device, dir.string(), Space(100'000'000));
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1) << said;
    ASSERT_TRUE(fs::exists(dir)) << "nothing was written\n" << said;
    for (const auto& [name, run] : whole) {
        std::vector<std::uint8_t> want = Units(kBase + run.start, run.length);
        want.resize(20'000);
        EXPECT_EQ(ReadAll(dir / "Keep" / name), want) << name;
    }
    std::int64_t written = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) written += static_cast<std::int64_t>(e.file_size());
    EXPECT_LE(written, diskBytes) << said;
    EXPECT_GT(written, 3 * 20'000) << "the disk's bytes left are written too\n" << said;
    // The last damaged file written is cut, and says what it misses.
    EXPECT_NE(said.find(" bytes missing"), std::string::npos) << said;
}

}  // namespace
