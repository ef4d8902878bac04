// qvscan quick --check over a FAT32 volume of deleted PNGs, whose places are
// guessed, served as a failing drive (tests/support/FailingReads.c) so that
// only the checks meet the failure: a Ctrl-C during the checks ends the
// command with the Stopped line and the status of a stop, and a disk that
// goes away during them is said, with status 1; neither is an "all well".
// After a deep scan, a Ctrl-C during the checks is said as the checks'
// stop, not the scan's.
#include "tests/support/ContentSamples.h"
#include "tests/support/FailingReads.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kSector = 512;
constexpr int kExitStopped = 130;  // qvscan's status after Ctrl-C

#if defined(QVSCAN_PATH) && defined(QV_FAILING_READS_LIB)

constexpr int kPictures = 24;

Bytes Picture(int i) { return qvtest::MakePngSample(96 + 4 * i, 64, 4096); }

struct PictureImage {
    fs::path path;
    std::string skip;
};

// FAT32 with 512-byte clusters holding kPictures PNGs, all deleted.
const PictureImage& Pictures() {
    static const PictureImage image = [] {
        PictureImage p;
        const qvtest::MadeImage& made = qvtest::CachedImage(
            "fat32 of deleted PNGs for the checks' stops", [](const fs::path& img, const fs::path& work) {
                if (std::string missing = qvtest::MissingTools({"mkfs.fat", "mcopy", "mdel"}); !missing.empty())
                    return missing;
                if (!qvtest::MakeSparseFile(img, 40u << 20)) return std::string("cannot make the image");
                if (!qvtest::RunTool({"mkfs.fat", "-F", "32", "-S", "512", "-s", "1", img.string()}).Ok())
                    return std::string("mkfs.fat failed");
                for (int i = 0; i < kPictures; ++i) {
                    const std::string name = "PIC" + std::to_string(i) + ".PNG";
                    if (!qvtest::WriteFileBytes(work / name, Picture(i)) ||
                        !qvtest::RunTool({"mcopy", "-i", img.string(), (work / name).string(), "::/" + name}).Ok())
                        return std::string("mcopy failed");
                }
                for (int i = 0; i < kPictures; ++i)
                    if (!qvtest::RunTool({"mdel", "-i", img.string(), "::/PIC" + std::to_string(i) + ".PNG"}).Ok())
                        return std::string("mdel failed");
                return std::string();
            });
        p.path = made.path;
        p.skip = made.skipReason;
        return p;
    }();
    return image;
}

// The image sector holding the last sector of picture `i`: only a check of
// that picture's bytes reads it.
std::int64_t LastSectorOf(const fs::path& image, int i) {
    const Bytes disk = qvtest::ReadFileBytes(image);
    const Bytes picture = Picture(i);
    const std::size_t index = (picture.size() - 1) / kSector;
    const std::size_t n = picture.size() - index * kSector;
    for (std::size_t at = 0; at + n <= disk.size(); at += kSector)
        if (std::memcmp(&disk[at], &picture[index * kSector], n) == 0) return static_cast<std::int64_t>(at / kSector);
    return -1;
}

TEST(QvscanCheckStops, ACtrlCOrADiskGoneDuringTheChecksEndsTheCommandInWords) {
    const PictureImage& image = Pictures();
    if (image.path.empty()) GTEST_SKIP() << image.skip;
    const std::int64_t sector = LastSectorOf(image.path, kPictures / 2);
    ASSERT_GE(sector, 0);
    struct Case {
        const char* what;
        std::vector<std::string> env;
        int status;
        const char* line;  // on standard output
        const char* said;  // on standard error
    } cases[] = {
        {"Ctrl-C as a check reads a sector",
         {"QV_FAILING_INTERRUPT_AT=1"},
         kExitStopped,
         "# Stopped: the checks did not finish",
         "stopped during the checks"},
        {"the disk gone as a check reads a sector",
         {"QV_FAILING_DIES=1", "QV_FAILING_ERRNO=ENODEV", "QV_FAILING_UNLINK=1"},
         1,
         "# the disk stopped answering during the checks",
         "the disk stopped answering during the checks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::TempDir scratch;
        // The image is removed as the disk dies: each run has its own copy.
        const fs::path copy = scratch / "disk.img";
        fs::copy_file(image.path, copy);
        qvtest::ToolInput input;
        input.env = qvtest::FailingReadsEnv(QV_FAILING_READS_LIB, copy, std::to_string(sector), scratch / "failed");
        input.env.insert(input.env.end(), c.env.begin(), c.env.end());
        const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "quick", copy.string(), "--check"}, input);
        EXPECT_EQ(run.exitCode, c.status) << run.Describe();
        EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // The picture whose read failed is never counted whole (a deleted
        // entry has lost its first letter).
        EXPECT_NE(run.out.find("# not checked\t#IC" + std::to_string(kPictures / 2) + ".PNG"), std::string::npos)
            << run.out;
    }
}

// qvscan deep --check --recover over the same volume, healthy: the scan
// reads a byte of one picture once; a Ctrl-C as the checks read it again
// stops the checks, not the scan, and the command says so: the scan's
// listing is whole, nothing is written, and the status is a stop's.
TEST(QvscanCheckStops, ACtrlCDuringTheDeepScansChecksSaysTheChecksWereStopped) {
    const PictureImage& image = Pictures();
    if (image.path.empty()) GTEST_SKIP() << image.skip;
    const std::int64_t sector = LastSectorOf(image.path, kPictures / 2);
    ASSERT_GE(sector, 0);
    qvtest::TempDir scratch;
    const fs::path out = scratch / "out";
    qvtest::ToolInput input;
    // No sector fails (the one named lies past the image's end): the
    // interrupt comes at the second read of the byte.
    input.env = qvtest::FailingReadsEnv(QV_FAILING_READS_LIB, image.path, std::to_string(1LL << 40), scratch / "failed");
    input.env.push_back("QV_FAILING_INTERRUPT_AT_BYTE=" + std::to_string(sector * kSector));
    input.env.push_back("QV_FAILING_INTERRUPT_AT_BYTE_READ=2");
    const qvtest::ToolRun run =
        qvtest::RunTool({QVSCAN_PATH, "deep", image.path.string(), "--check", "--recover", out.string()}, input);
    EXPECT_EQ(run.exitCode, kExitStopped) << run.Describe();
    EXPECT_NE(run.out.find("# Stopped: the checks did not finish"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("# not recovered: the checks were stopped, so nothing was written"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("the scan was stopped"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("# Stopped at sector"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("stopped during the checks"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("qvscan deep: stopped after"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out) && !fs::is_empty(out)) << "nothing is written after a stop";
}

// qvscan quick --recover over the same volume, a Ctrl-C as the scan reads
// the first sector of its FAT: the files found so far are listed, and none
// is written, as after a stop of the deep scan.
TEST(QvscanCheckStops, ACtrlCDuringTheQuickScanWritesNothing) {
    const PictureImage& image = Pictures();
    if (image.path.empty()) GTEST_SKIP() << image.skip;
    const Bytes boot = qvtest::ReadFileBytes(image.path);
    ASSERT_GE(boot.size(), kSector);
    const std::int64_t fatStart = (boot[14] | (boot[15] << 8)) * static_cast<std::int64_t>(boot[11] | (boot[12] << 8));
    qvtest::TempDir scratch;
    const fs::path out = scratch / "out";
    qvtest::ToolInput input;
    input.env = qvtest::FailingReadsEnv(QV_FAILING_READS_LIB, image.path, std::to_string(1LL << 40), scratch / "failed");
    input.env.push_back("QV_FAILING_INTERRUPT_AT_BYTE=" + std::to_string(fatStart));
    // The first read of it recognises the volume; the second is the scan's.
    input.env.push_back("QV_FAILING_INTERRUPT_AT_BYTE_READ=2");
    const qvtest::ToolRun run =
        qvtest::RunTool({QVSCAN_PATH, "quick", image.path.string(), "--recover", out.string()}, input);
    EXPECT_EQ(run.exitCode, kExitStopped) << run.Describe();
    EXPECT_NE(run.err.find("qvscan quick: stopped"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("# not recovered: the scan was stopped, so nothing was written"), std::string::npos)
        << run.out;
    EXPECT_FALSE(fs::exists(out) && !fs::is_empty(out)) << "nothing is written after a stop";
}

#endif

}  // namespace
