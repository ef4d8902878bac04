// The valid data length of an exFAT file (its stream entry's ValidDataLength):
// the bytes from it to the size were never written, so the clusters hold
// older bytes there and a recovered file has zeros in their place. The length
// is kept in a saved scan only when it is below the size; records saved
// before it was kept load with the whole file valid.
#include "ExFatTestWriter.h"

#include "engine/CMemoryRSData.h"
#include "engine/IFileProperties.h"
#include "fs/fat/CExFatDataRunList.h"
#include "fs/fat/CExFatFileProperties.h"
#include "fs/fat/FatFileSystems.h"
#include "QuickScanHarness.h"
#include "tests/support/SavedRecords.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace fat_test;

namespace {

TEST(ExFatValidDataLength, SavedOnlyWhenBelowTheSize) {
    RegisterFatFileSystems();
    constexpr std::int64_t kSize = 10000;
    const struct {
        const char* what;
        std::int64_t set;    // -1: none set
        std::int64_t valid;  // what the properties answer
        bool saved;          // the valid data length is in the record
    } cases[] = {
        {"none set", -1, kSize, false},
        {"inside the second cluster", 5000, 5000, true},
        {"nothing written", 0, 0, true},
        {"up to the size", kSize, kSize, false},
        {"past the size", kSize + 4096, kSize, false},
    };
    // The word before the runs: after the kind (4), the name "vdl.bin" with
    // its length (9) and the fixed fields (43).
    constexpr std::size_t kWord = 4 + 9 + 43;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::RefPtr<CExFatFileProperties> p = CreateExFatFileProperties();
        p->SetName("vdl.bin");
        p->SetFileSize(kSize);
        p->SetFirstCluster(10);
        if (c.set >= 0) p->SetValidDataLength(c.set);
        auto runs = std::make_unique<CExFatDataRunList>();
        runs->AddRun({8, 3});
        p->SetDataRuns(std::move(runs));
        EXPECT_EQ(p->GetValidDataLength(), c.valid);

        CMemoryRSData stream;
        ASSERT_EQ(SaveFileProperties(*p, stream), 1);
        std::vector<std::uint8_t> bytes = stream.Bytes();
        stream.Rewind();
        const FilePropertiesRef loaded = LoadFileProperties(stream);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(stream.Remaining(), 0u);
        EXPECT_EQ(loaded->GetFileSystemKind(), 4);
        EXPECT_EQ(loaded->GetFileSize(), kSize);
        EXPECT_EQ(loaded->GetValidDataLength(), c.valid);
        EXPECT_EQ(loaded->CreateDataRunList()->Runs(), (std::vector<DataRun>{{8, 3}}));

        ASSERT_GT(bytes.size(), kWord + 12);
        EXPECT_EQ(bytes[kWord], c.saved ? 3 : 1);
        if (!c.saved) continue;
        // The same record as an older scan saved it: runs only.
        CMemoryRSData older(qvtest::WithoutSavedValidDataLength(bytes, kWord));
        const FilePropertiesRef old = LoadFileProperties(older);
        ASSERT_TRUE(old);
        EXPECT_EQ(older.Remaining(), 0u);
        EXPECT_EQ(old->GetValidDataLength(), kSize) << "the whole file";
        EXPECT_EQ(old->CreateDataRunList()->Runs(), (std::vector<DataRun>{{8, 3}}));
    }
}

#ifdef QVSCAN_PATH

// Files whose clusters are full of bytes; their stream entries say how many
// of them were written. Quick and deep, every file comes back as its valid
// bytes followed by zeros up to its size.
TEST(ExFatValidDataLength, QvscanRecoversZerosPastIt) {
    ExFatTestWriter w(8);
    if (!w.Ok()) GTEST_SKIP() << "mkfs.exfat is not available";
    const struct {
        std::u16string name;
        std::size_t size;
        std::uint64_t valid;  // stream ValidDataLength
        bool noFatChain;
        bool deleted;
    } files[] = {
        {u"contiguous.bin", 10000, 5000, true, false},
        {u"chained.bin", 13000, 4097, false, false},
        {u"deleted.bin", 9000, 6001, true, true},
        {u"unwritten.bin", 7000, 0, true, false},
        {u"whole.bin", 6000, 6000, true, false},
        {u"overlong.bin", 5000, 9000, true, false},
    };
    struct Expected {
        std::string name;
        std::vector<std::uint8_t> content;
    };
    std::vector<Expected> expected;
    std::uint32_t seed = 1;
    for (const auto& f : files) {
        const auto content = Pattern(f.size, seed++);
        w.AddFile(w.Root(), f.name, content, f.noFatChain);
        ASSERT_TRUE(w.SetEntryField(w.Root(), f.name, 32 + 8, f.valid, 8));
        if (f.deleted) {
            ASSERT_TRUE(w.Delete(w.Root(), f.name));
        }
        std::vector<std::uint8_t> want(f.size, 0);
        std::copy_n(content.begin(), std::min<std::size_t>(f.valid, f.size), want.begin());
        expected.push_back({std::string(f.name.begin(), f.name.end()), want});
    }
    qvtest::TempDir dir;
    const fs::path image = dir.path() / "exfat.img";
    qvtest::WriteFileBytes(image, w.Image());
    for (const std::string mode : {"quick", "deep"}) {
        SCOPED_TRACE(mode);
        const fs::path out = dir.path() / ("out-" + mode);
        const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, mode, image.string(), "--recover", out.string()});
        ASSERT_TRUE(run.Ok()) << run.Describe();
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.name);
            int written = 0;
            if (fs::exists(out))
                for (const auto& entry : fs::recursive_directory_iterator(out))
                    if (entry.is_regular_file() && entry.path().filename() == e.name) {
                        ++written;
                        const auto got = qvtest::ReadFileBytes(entry.path());
                        ASSERT_EQ(got.size(), e.content.size()) << entry.path();
                        const auto diff = std::mismatch(got.begin(), got.end(), e.content.begin());
                        EXPECT_EQ(diff.first, got.end())
                            << entry.path() << " differs from offset " << (diff.first - got.begin()) << "\n" << run.out;
                    }
            EXPECT_GT(written, 0) << run.Describe();
        }
    }
}

#endif

}  // namespace
