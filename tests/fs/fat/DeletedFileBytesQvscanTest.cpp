// A deleted file whose records state exactly where it lay (NTFS runs, a
// FAT file within its first cluster) is whole only when its bytes verify:
// once no record claims its clusters, another file's bytes may lie there
// and nothing but the bytes can tell. Volumes made by mkntfs and ntfs-3g,
// and by mkfs.fat and mtools; then, on a copy, the clusters of two deleted
// files are given other bytes, as a file written there and gone again
// leaves them (the clusters stay free, no record names them). Through
// qvscan quick and deep: without a check every deleted file is "not
// checked"; with --check or --recover the intact photo is whole and
// written byte for byte, the photo whose bytes stop decoding is damaged,
// and the file of no format stays not checked, saying it was deleted.
#include "NtfsMountedVolume.h"
#include "QuickScanHarness.h"

#include "tests/support/ContentSamples.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/QvscanOutput.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using fat_test::Pattern;

#ifdef QVSCAN_PATH

// The files of each volume: two photos and a file of no format, deleted;
// a live file beside them.
struct Files {
    Bytes keptPhoto = qvtest::MakeJpegSample(160, 120, false);  // stays as written
    Bytes lostPhoto = qvtest::MakeJpegSample(176, 144, false);  // its clusters get other bytes after its header
    Bytes lostData = Pattern(9000, 71);                         // its clusters get other bytes
    Bytes live = Pattern(12000, 72);
};

const Files& TheFiles() {
    static const Files files;
    return files;
}

// A volume made by the real tools, and the names its listing gives the
// three deleted files.
struct Made {
    fs::path path;
    std::string skip;
    std::string keptPhoto, lostPhoto, lostData;
};

Made Ntfs() {
    const Files& f = TheFiles();
    const qvtest::MadeImage& image = fat_test::NtfsMountedVolume(
        "ntfs: two photos and a data file deleted beside a live file", 16u << 20, [&](const fs::path& mnt) {
            std::error_code ec;
            return fs::create_directory(mnt / "d", ec) &&
                   qvtest::WriteFileBytes(mnt / "d" / "kept.jpg", f.keptPhoto) &&
                   qvtest::WriteFileBytes(mnt / "d" / "lost.jpg", f.lostPhoto) &&
                   qvtest::WriteFileBytes(mnt / "d" / "lost.bin", f.lostData) &&
                   qvtest::WriteFileBytes(mnt / "live.bin", f.live) &&
                   fs::remove(mnt / "d" / "kept.jpg", ec) && fs::remove(mnt / "d" / "lost.jpg", ec) &&
                   fs::remove(mnt / "d" / "lost.bin", ec);
        });
    return {image.path, image.skipReason, "d/kept.jpg", "d/lost.jpg", "d/lost.bin"};
}

// FAT12 with 32 KiB clusters: each deleted file lies within its first
// cluster, so its entry alone states where it lay.
Made Fat12() {
    const Files& f = TheFiles();
    qvtest::VolumeRecipe recipe{32u << 20, {"mkfs.fat", "-F", "12", "-s", "64"}};
    recipe.fillName = "fat12 32k clusters: two photos and a data file deleted beside a live file";
    recipe.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
        if (std::string missing = qvtest::MissingTools({"mcopy", "mdel", "mmd"}); !missing.empty()) return missing;
        const std::vector<std::pair<std::string, const Bytes*>> sources{
            {"KEPT.JPG", &f.keptPhoto}, {"LOST.JPG", &f.lostPhoto}, {"LOST.BIN", &f.lostData}, {"LIVE.BIN", &f.live}};
        for (const auto& [name, bytes] : sources)
            if (!qvtest::WriteFileBytes(work / name, *bytes)) return "cannot write the sources";
        const std::string img = image.string();
        std::vector<std::vector<std::string>> steps{{"mmd", "-i", img, "::/D"}};
        for (const auto& [name, bytes] : sources)
            steps.push_back({"mcopy", "-i", img, (work / name).string(),
                             name == "LIVE.BIN" ? "::/" + name : "::/D/" + name});
        steps.push_back({"mdel", "-i", img, "::/D/KEPT.JPG", "::/D/LOST.JPG", "::/D/LOST.BIN"});
        for (const auto& step : steps)
            if (!qvtest::RunTool(step).Ok()) return step.front() + " failed";
        return {};
    };
    const qvtest::MadeImage& image = qvtest::Volume(recipe);
    return {image.path, image.skipReason, "D/#EPT.JPG", "D/#OST.JPG", "D/#OST.BIN"};
}

// Gives the bytes of `file`, found once in `image`, other bytes from
// `from` on; false when they are not found exactly once.
bool Overwrite(Bytes& image, const Bytes& file, std::size_t from, std::uint32_t seed) {
    const auto at = std::search(image.begin(), image.end(), file.begin(), file.end());
    if (at == image.end() || std::search(at + 1, image.end(), file.begin(), file.end()) != image.end()) return false;
    const Bytes other = Pattern(file.size() - from, seed);
    std::copy(other.begin(), other.end(), at + static_cast<std::ptrdiff_t>(from));
    return true;
}

std::map<std::string, std::string> States(const std::string& out) {
    std::map<std::string, std::string> states;
    for (const qvtest::ListingRow& row : qvtest::ListingRows(out)) states[row.path] = row.state;
    return states;
}

TEST(DeletedFileBytesQvscan, ARecordsPlaceIsWholeOnlyWhenItsBytesVerify) {
    const Files& f = TheFiles();
    ASSERT_GT(f.keptPhoto.size(), 4096u);  // past an NTFS record: its own clusters
    ASSERT_LT(f.lostPhoto.size(), 32768u);  // within one FAT cluster
    const std::string recordsOnly = "it was deleted and no check of its bytes told whether they are still its own";
    qvtest::TempDir dir;
    const struct {
        const char* what;
        Made made;
    } volumes[] = {{"NTFS", Ntfs()}, {"FAT12", Fat12()}};
    for (const auto& v : volumes) {
        SCOPED_TRACE(v.what);
        if (v.made.path.empty()) {
            std::printf("[ SKIPPED  ] %s: %s\n", v.what, v.made.skip.c_str());
            continue;
        }
        Bytes bytes = qvtest::ReadFileBytes(v.made.path);
        // The photo keeps its header and first bytes; the data file keeps
        // nothing of its own.
        ASSERT_TRUE(Overwrite(bytes, f.lostPhoto, 2000, 81));
        ASSERT_TRUE(Overwrite(bytes, f.lostData, 0, 82));
        const fs::path image = dir.path() / (std::string(v.what) + ".img");
        ASSERT_TRUE(qvtest::WriteFileBytes(image, bytes));

        const struct {
            const char* command;
            bool check, recover;
        } runs[] = {{"quick", false, false}, {"quick", true, false}, {"quick", false, true}, {"deep", true, false}};
        for (const auto& r : runs) {
            SCOPED_TRACE(std::string(r.command) + (r.check ? " --check" : "") + (r.recover ? " --recover" : ""));
            const bool checked = r.check || r.recover;
            std::vector<std::string> args{QVSCAN_PATH, r.command, image.string()};
            if (r.check) args.push_back("--check");
            const fs::path out = dir.path() / (std::string(v.what) + std::to_string(&r - runs));
            if (r.recover) {
                args.push_back("--recover");
                args.push_back(out.string());
            }
            const qvtest::ToolRun run = qvtest::RunTool(args);
            ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.Describe();
            std::map<std::string, std::string> states = States(run.out);
            const std::map<std::string, std::string> expected{
                {v.made.keptPhoto, checked ? "deleted" : "deleted,not checked"},
                {v.made.lostPhoto, checked ? "deleted,damaged" : "deleted,not checked"},
                {v.made.lostData, "deleted,not checked"}};
            for (const auto& [path, state] : expected) EXPECT_EQ(states[path], state) << path << "\n" << run.out;
            if (!checked) continue;
            EXPECT_NE(run.out.find("# not checked\t" + v.made.lostData + "\t" + recordsOnly + "\n"), std::string::npos)
                << run.out;
            EXPECT_NE(run.out.find("# damaged\t" + v.made.lostPhoto + "\t"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("its content does not check as a whole JPEG"), std::string::npos) << run.out;
            if (r.recover) {
                EXPECT_EQ(qvtest::ReadFileBytes(out / v.made.keptPhoto), f.keptPhoto);
                EXPECT_NE(run.out.find("# not checked 1 files: no check of their bytes told whether they are whole\n"),
                          std::string::npos)
                    << run.out;
            } else {
                EXPECT_NE(run.out.find("# checked the files whose bytes decide whether they are whole: "),
                          std::string::npos)
                    << run.out;
            }
        }
    }
}

#endif  // QVSCAN_PATH

}  // namespace
