// qvscan deep --recover over FAT32 and exFAT volumes quick-formatted over two
// thousand photos in fifty folders of DCIM (and a note in each; on exFAT a
// quarter of the photos deleted before the format): the deep search rebuilds
// the old folders, every file comes back byte for byte, and the carving shows
// none of the rebuilt files a second time under "More Lost Files", though the
// new, empty allocation table calls their clusters free.
#include <gtest/gtest.h>

#include "PhotoSamples.h"
#include "tests/fs/fat/ExFatTestWriter.h"
#include "tests/support/ContentSamples.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

#ifdef QVSCAN_PATH

constexpr int kFolders = 50;
constexpr int kPhotosPerFolder = 40;

std::string FolderName(int f) { return "F" + std::to_string(100 + f).substr(1); }
std::string PhotoName(int i) { return "IMG_" + std::to_string(10000 + i).substr(1) + ".JPG"; }
std::string NoteName(int f) { return "NOTE" + std::to_string(100 + f).substr(1) + ".TXT"; }

// Photos of different lengths, so no two are alike.
// An intact photo, each of its own size: a file of a rebuilt volume whose
// chain is gone is whole only when its bytes decode.
qvtest::Bytes Photo(int i) { return qvtest::MakeJpegSample(16 + i % 50, 16 + i / 50, false); }
qvtest::Bytes Note(int f) {
    const std::string text = "folder " + std::to_string(f) + ": notes that no signature finds\n";
    return {text.begin(), text.end()};
}

// Every file the volume held before it was formatted.
std::set<qvtest::Bytes> EveryFile() {
    std::set<qvtest::Bytes> all;
    for (int f = 0; f < kFolders; ++f) {
        all.insert(Note(f));
        for (int k = 0; k < kPhotosPerFolder; ++k) all.insert(Photo(f * kPhotosPerFolder + k));
    }
    return all;
}

std::string Fat32Image(const fs::path& image, const fs::path& work) {
    const std::string img = image.string();
    const std::vector<std::string> format = {"mkfs.fat", "-F", "32", "-s", "1", img};
    if (!qvtest::MakeSparseFile(image, 64u << 20) || !qvtest::RunTool(format).Ok()) return "mkfs.fat failed";
    for (int f = 0; f < kFolders; ++f) {
        const fs::path folder = work / "DCIM" / FolderName(f);
        fs::create_directories(folder);
        qvtest::WriteFileBytes(folder / NoteName(f), Note(f));
        for (int k = 0; k < kPhotosPerFolder; ++k)
            qvtest::WriteFileBytes(folder / PhotoName(f * kPhotosPerFolder + k), Photo(f * kPhotosPerFolder + k));
    }
    if (!qvtest::RunTool({"mcopy", "-s", "-i", img, (work / "DCIM").string(), "::/"}).Ok()) return "mcopy failed";
    // The quick format: new boot sectors, FATs and root folder; the data stays.
    return qvtest::RunTool(format).Ok() ? std::string() : "mkfs.fat failed";
}

std::string Fat32ToolsMissing() { return qvtest::MissingTools({"mkfs.fat", "mcopy"}); }

std::string ExFatToolsMissing() { return qvtest::MissingTools({"mkfs.exfat"}); }

std::string ExFatImage(const fs::path& image, const fs::path&) {
    fat_test::ExFatTestWriter w(64);
    if (!w.Ok()) return "mkfs.exfat failed";
    // Fifty entry sets of three entries take two 4 KiB clusters; forty-one
    // (a folder's photos and its note) fit in one.
    const std::uint32_t dcim = w.AddFolder(w.Root(), u"DCIM", 2, true);
    for (int f = 0; f < kFolders; ++f) {
        const std::string folderName = FolderName(f);
        const std::uint32_t folder = w.AddFolder(dcim, std::u16string(folderName.begin(), folderName.end()));
        const std::string note = NoteName(f);
        w.AddFile(folder, std::u16string(note.begin(), note.end()), Note(f));
        for (int k = 0; k < kPhotosPerFolder; ++k) {
            const int i = f * kPhotosPerFolder + k;
            const std::string name = PhotoName(i);
            w.AddFile(folder, std::u16string(name.begin(), name.end()), Photo(i));
            // Every fourth photo was deleted before the format: its entry set
            // is not in use, but the rebuild brings it back all the same.
            if (k % 4 == 3) w.Delete(folder, std::u16string(name.begin(), name.end()));
        }
    }
    if (!qvtest::WriteFileBytes(image, w.Image())) return "cannot write the image";
    return qvtest::RunTool({"mkfs.exfat", "-c", "4K", image.string()}).Ok() ? std::string() : "mkfs.exfat failed";
}

struct Case {
    const char* name;
    std::string (*missingTools)();
    std::string (*make)(const fs::path& image, const fs::path& work);
};

class ReformattedVolume : public ::testing::TestWithParam<Case> {};

TEST_P(ReformattedVolume, EveryFileComesBackOnceByteForByte) {
    const Case& c = GetParam();
    if (const std::string missing = c.missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    const qvtest::MadeImage& made = qvtest::CachedImage(std::string("reformatted ") + c.name + " 2000 photos", c.make);
    ASSERT_TRUE(made.Ok()) << made.skipReason;

    qvtest::TempDir dir;
    const fs::path out = dir.path() / "out";
    const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "deep", made.path.string(), "--recover", out.string()});
    ASSERT_TRUE(run.Ok()) << run.Describe();

    // Recovered files by content: rebuilt ones, and carved ones (below the
    // carving's "More Lost Files").
    std::set<qvtest::Bytes> rebuilt;
    std::vector<std::pair<qvtest::Bytes, fs::path>> carved;
    for (const auto& e : fs::recursive_directory_iterator(out)) {
        if (!e.is_regular_file()) continue;
        const fs::path relative = fs::relative(e.path(), out);
        qvtest::Bytes bytes = qvtest::ReadFileBytes(e.path());
        if (relative.string().starts_with("More Lost Files")) carved.emplace_back(std::move(bytes), relative);
        else rebuilt.insert(std::move(bytes));
    }
    const std::set<qvtest::Bytes> all = EveryFile();
    int missing = 0, copies = 0;
    std::string firstCopy;
    for (const auto& bytes : all) missing += rebuilt.count(bytes) ? 0 : 1;
    for (const auto& [bytes, path] : carved) {
        if (!rebuilt.count(bytes)) continue;
        if (!copies++) firstCopy = path.string();
    }
    // The figures, with the tool's line of counts and seconds.
    const std::size_t pass = run.out.find(" nodes in ");
    const std::size_t from = pass == std::string::npos ? run.out.size() : run.out.rfind('\n', pass) + 1;
    std::printf("%s: %zu files, %d not rebuilt, %zu carved, %d of them copies of rebuilt files; %s\n", c.name,
                all.size(), missing, carved.size(), copies, run.out.substr(from, run.out.find('\n', from) - from).c_str());
    EXPECT_EQ(missing, 0) << "every file comes back from the rebuilt folders, byte for byte";
    EXPECT_EQ(copies, 0) << "no carved file repeats a rebuilt one, first: " << firstCopy;
}

INSTANTIATE_TEST_SUITE_P(Formats, ReformattedVolume,
                         ::testing::Values(Case{"FAT32", &Fat32ToolsMissing, &Fat32Image},
                                           Case{"exFAT", &ExFatToolsMissing, &ExFatImage}),
                         [](const auto& info) { return std::string(info.param.name); });

#endif

}  // namespace
