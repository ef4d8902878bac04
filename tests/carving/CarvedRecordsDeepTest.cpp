// qvscan deep over images made at test time: carved sizes stop at the
// device's last sector (headers claiming about 4 GiB on a 1 MiB image), a
// photo comes back from every place of a partitioned disk (a rebuilt FAT
// partition, ext4 and swap partitions, unpartitioned space), and the limit
// on carved files is said in the results and kept.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/CarvedRecordImages.h"
#include "tests/support/HugeSizeHeaders.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace {

#ifdef QVSCAN_PATH

namespace fs = std::filesystem;

struct Listed {
    std::string path;
    std::int64_t size;
};

// The files of a listing (folders and comment lines left out).
std::vector<Listed> ListedFiles(const std::string& out) {
    std::vector<Listed> files;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        const auto tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || line[tab - 1] == '/') continue;
        files.push_back({line.substr(0, tab), std::stoll(line.substr(tab + 1))});
    }
    return files;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::uint8_t> Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CarvedRecordsDeep, SizesClaimedPastTheDeviceEndAreClippedThere) {
    constexpr std::uint64_t kImage = 1 << 20, kFirst = 64;
    constexpr std::int64_t kToTheEnd = kImage - kFirst * 512;
    for (const qvtest::HugeSizeHeader& header : qvtest::HugeSizeHeaders()) {
        qvtest::TempDir dir("qvclip");
        const fs::path image = dir / "clip.img", out = dir / "out";
        ASSERT_TRUE(qvtest::MakeHeaderImage(image, header.bytes, kImage, kFirst, false));
        const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "deep", image.string(), "--recover", out.string()});
        // A file listed shorter than its header states is written, and said
        // damaged with the bytes it misses.
        ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.Describe();
        EXPECT_EQ(run.exitCode == 1, run.out.find("# damaged\t") != std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("\t0 bytes missing"), std::string::npos) << run.out;
        const std::vector<Listed> files = ListedFiles(run.out);
        ASSERT_EQ(files.size(), 1u) << header.extension << "\n" << run.out;
        EXPECT_TRUE(EndsWith(files[0].path, "." + header.extension)) << files[0].path;
        EXPECT_EQ(files[0].size, kToTheEnd) << header.extension;
        std::vector<fs::path> written;
        for (const auto& e : fs::recursive_directory_iterator(out))
            if (e.is_regular_file()) written.push_back(e.path());
        ASSERT_EQ(written.size(), 1u) << header.extension;
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(written[0])), kToTheEnd) << header.extension;
    }
}

TEST(CarvedRecordsDeep, APhotoComesBackFromEveryPartitionAndFromUnpartitionedSpace) {
    const qvtest::JpegCopiesDisk& disk = qvtest::MakeJpegCopiesDisk();
    if (!disk.Ok()) GTEST_SKIP() << disk.skipReason;
    qvtest::TempDir dir("qvcopies");
    const fs::path out = dir / "out";
    const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "deep", disk.image.string(), "--recover", out.string()});
    ASSERT_TRUE(run.Ok()) << run.Describe();
    // The FAT partition is rebuilt, so the carving places files per partition.
    ASSERT_NE(run.out.find("# partition "), std::string::npos) << run.out;
    int copies = 0;
    for (const auto& e : fs::recursive_directory_iterator(out))
        if (e.is_regular_file() && Bytes(e.path()) == disk.jpeg) ++copies;
    EXPECT_EQ(copies, disk.copies) << run.out;
}

TEST(CarvedRecordsDeep, TheCarvedFileLimitIsSaidAndKept) {
    // A 512-byte picture at the start of each of 512 sectors.
    const std::vector<std::uint8_t> bmp = {'B', 'M', 0x00, 0x02, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
    qvtest::TempDir dir("qvlimit");
    const fs::path image = dir / "every.img";
    ASSERT_TRUE(qvtest::MakeHeaderImage(image, bmp, 512 * 512, 0, true));
    const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "deep", image.string(), "--max-carved", "100"});
    ASSERT_TRUE(run.Ok()) << run.Describe();
    EXPECT_NE(run.out.find("# Carved-file limit reached: 100 carved files kept, 412 from sector 100 on left out"),
              std::string::npos)
        << run.out.substr(0, 2000);
    EXPECT_EQ(ListedFiles(run.out).size(), 100u);
}

// The limit is said only when it cost a file: a photo the limit left out
// counts where the carved-file tree would have listed it (free space), not
// inside a live file of the rebuilt volume, which no tree lists.
TEST(CarvedRecordsDeep, TheCarvedFileLimitIsSaidOnlyWhenItLeftOutAFileThatWouldBeListed) {
    QV_SKIP_WITHOUT_TOOLS("convert", "mkfs.fat", "mcopy");
    qvtest::TempDir dir("qvlimitfat");
    const fs::path photo = dir / "photo.jpg";
    ASSERT_TRUE(qvtest::RunTool({"convert", "-size", "64x64", "gradient:red-blue", photo.string()}).Ok());
    std::ifstream in(photo, std::ios::binary);
    const std::string jpeg(std::istreambuf_iterator<char>(in), {});
    constexpr std::int64_t kFreeSector = 16284;  // near the end of the 8 MiB volume, in no file
    struct Case {
        const char* what;
        bool copyInFreeSpace;
        const char* maxCarved;
        const char* said;  // the limit's line, or nothing
    } cases[] = {
        {"four live photos only", false, "1", nullptr},
        {"and a copy in free space", true, "1",
         "# Carved-file limit reached: 1 carved files kept, 1 from sector 16284 on left out\n"},
        {"four live photos only, none kept", false, "0", nullptr},
        {"and a copy in free space, none kept", true, "0",
         "# Carved-file limit reached: 0 carved files kept, 1 from sector 16284 on left out\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path image = dir / (std::string(c.copyInFreeSpace ? "free" : "live") + c.maxCarved + ".img");
        ASSERT_TRUE(qvtest::MakeSparseFile(image, 8u << 20));
        ASSERT_TRUE(qvtest::RunTool({"mkfs.fat", image.string()}).Ok());
        for (const char* name : {"::P0.JPG", "::P1.JPG", "::P2.JPG", "::P3.JPG"})
            ASSERT_TRUE(qvtest::RunTool({"mcopy", "-i", image.string(), photo.string(), name}).Ok());
        if (c.copyInFreeSpace) {
            std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
            out.seekp(kFreeSector * 512);
            out.write(jpeg.data(), static_cast<std::streamsize>(jpeg.size()));
            ASSERT_TRUE(out.good());
        }
        const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "deep", image.string(), "--max-carved", c.maxCarved});
        ASSERT_TRUE(run.Ok()) << run.Describe();
        ASSERT_NE(run.out.find("# partition 0 16384 FAT"), std::string::npos) << run.out;
        const std::size_t limit = run.out.find("# Carved-file limit reached");
        if (c.said) {
            EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        } else {
            EXPECT_EQ(limit, std::string::npos) << run.out;
        }
        // The live photos are the volume's files, never carved ones.
        EXPECT_EQ(run.out.find("More Lost Files/"), std::string::npos) << run.out;
    }
}

#endif

}  // namespace
