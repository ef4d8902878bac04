// Which clusters a deleted FAT file is read from, through qvscan quick
// --recover on volumes made by mkfs.fat and mtools: a deleted file written
// into the gaps between live files is read over the free clusters only; the
// FAT32 start-cluster repair keeps an entry's own free start and moves one
// whose start a live file holds; and a size larger than the volume is cut at
// the volume's end and the file listed as damaged.
#include "FatVolumeEdits.h"
#include "tests/support/ImageMaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace fat_test;

#ifdef QVSCAN_PATH

bool Copy(const std::string& image, const fs::path& work, const std::string& name, const ByteVec& content) {
    return CopyInto(image, work, "::/" + name, content);
}

bool Delete(const std::string& image, const std::string& name) {
    return qvtest::RunTool({"mdel", "-i", image, "::/" + name}).Ok();
}

TEST(FatDeletedExtents, AFragmentedDeletedFileIsReadOverTheFreeClustersOnly) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mdel", "mshowfat");
    // Gaps of 20,480 bytes between live files; the 90,000-byte file written
    // into them, then deleted: from byte 20,481 on the clusters that follow
    // its start belong to a live file.
    const ByteVec big = Content(90000, 1);
    const struct {
        const char* name;
        std::uint64_t bytes;
        std::vector<std::string> format;
    } volumes[] = {
        {"FAT12", 8u << 20, {"mkfs.fat", "-F", "12"}},
        {"FAT16", 16u << 20, {"mkfs.fat", "-F", "16"}},
        {"FAT32", 48u << 20, {"mkfs.fat", "-F", "32", "-s", "1"}},
    };
    for (const auto& v : volumes) {
        SCOPED_TRACE(v.name);
        qvtest::VolumeRecipe recipe{v.bytes, v.format};
        recipe.fillName = "deleted BIG.BIN written into the gaps between six live files";
        recipe.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
            const std::string img = image.string();
            for (int i = 1; i <= 6; ++i)
                if (!Copy(img, work, "GAP" + std::to_string(i) + ".BIN", Content(20480, 10 + i)) ||
                    !Copy(img, work, "LIVE" + std::to_string(i) + ".BIN", Content(5000, 20 + i)))
                    return "mcopy failed";
            for (int i = 1; i <= 6; ++i)
                if (!Delete(img, "GAP" + std::to_string(i) + ".BIN")) return "mdel failed";
            // mtools starts looking for free clusters at the FAT32 hint:
            // "unknown" makes it start at the volume's first cluster.
            const ByteVec boot = ReadAt(image, 0, 512);
            if (LE(boot, 22, 2) == 0 && !WriteAt(image, 512 * LE(boot, 48, 2) + 492, {0xFF, 0xFF, 0xFF, 0xFF}))
                return "no FSInfo sector";
            if (!Copy(img, work, "BIG.BIN", big)) return "mcopy failed";
            const qvtest::ToolRun chain = qvtest::RunTool({"mshowfat", "-i", img, "::/BIG.BIN"});
            if (chain.out.find("> <") == std::string::npos) return "BIG.BIN was not written in fragments: " + chain.out;
            return Delete(img, "BIG.BIN") ? std::string() : "mdel failed";
        };
        const qvtest::MadeImage& made = qvtest::Volume(recipe);
        ASSERT_TRUE(made.Ok()) << made.skipReason;
        qvtest::TempDir dir;
        // The deep scan, which reads FAT12 volumes too, lists and writes
        // present and deleted files alike.
        const Recovered r = Recover("deep", made.path, dir.path() / "out");
        // The gap files whose clusters BIG.BIN took are listed damaged, so the
        // run ends with 1.
        ASSERT_TRUE(r.run.exitCode == 0 || r.run.exitCode == 1) << r.run.Describe();
        ASSERT_EQ(r.rows.count("#IG.BIN"), 1u) << r.run.out;
        // Every byte of it is still free, but the gap files, read from their
        // starts without their chains, claim the same clusters and nothing
        // recorded tells which file wrote them last: both are in doubt.
        EXPECT_EQ(r.rows.at("#IG.BIN").state, "deleted,damaged");
        EXPECT_TRUE(r.files.count("#IG.BIN") && r.files.at("#IG.BIN") == big)
            << "the deleted file comes back byte for byte\n" << r.run.out;
        for (int i = 1; i <= 6; ++i) {
            const std::string gap = "#AP" + std::to_string(i) + ".BIN";
            if (!r.rows.count(gap) || !r.files.count(gap) || r.files.at(gap) == Content(20480, 10 + i)) continue;
            EXPECT_EQ(r.rows.at(gap).state, "deleted,damaged") << gap << " holds BIG.BIN's bytes\n" << r.run.out;
        }
    }
}

TEST(FatDeletedExtents, Fat32StartClusterRepairKeepsAFreeStartAndMovesOneALiveFileHolds) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mdel");
    // (a) A deleted text file below cluster 0x10000 whose high word is 0 as
    // it should be, with a live neighbour above 0x10000: its own start is
    // free and stays. (b) Four deleted files above cluster 0x10000 whose
    // entries kept only the low half: the low half lies inside the live
    // 40 MB file written first, so the start moves to the free cluster with
    // the same low half above it. That file holds photos one per sector, so
    // the cluster the low half names starts like a photo: no reason to stay.
    const ByteVec text = Content(440790, 2);
    ByteVec photos = Content(40000000, 9);
    const ByteVec jfif = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00};
    for (std::size_t at = 0; at + jfif.size() <= photos.size(); at += 512)
        std::copy(jfif.begin(), jfif.end(), photos.begin() + static_cast<std::ptrdiff_t>(at));
    const std::vector<ByteVec> four = {Content(3000, 3), Content(7000, 4), Content(1200, 5), Content(9999, 6)};
    const std::vector<std::string> fourNames = {"A.TXT", "B.TXT", "C.TXT", "D.TXT"};
    struct Case {
        const char* name;
        std::uint64_t bytes;
        std::string fillName;
        qvtest::ImageMake fill;
        std::vector<ByteVec> deleted;
    };
    const Case cases[] = {
        {"(a) own start kept", 48u << 20, "deleted NOTES.TXT below 0x10000, live AFTER.TXT above",
         [&](const fs::path& image, const fs::path& work) -> std::string {
             const std::string img = image.string();
             const bool ok = Copy(img, work, "NOTES.TXT", text) && Copy(img, work, "BIG.BIN", Content(33u << 20, 7)) &&
                             Copy(img, work, "AFTER.TXT", Content(2000, 8)) && Delete(img, "NOTES.TXT");
             return ok ? std::string() : "mtools failed";
         },
         {text}},
        {"(b) start repaired", 200u << 20, "four deleted files above 0x10000 with their high words cleared, behind photos",
         [&](const fs::path& image, const fs::path& work) -> std::string {
             const std::string img = image.string();
             if (!Copy(img, work, "PHOTOS.BIN", photos)) return "mcopy failed";
             for (std::size_t i = 0; i < four.size(); ++i)
                 if (!Copy(img, work, fourNames[i], four[i])) return "mcopy failed";
             for (const std::string& name : fourNames)
                 if (!Delete(img, name)) return "mdel failed";
             const bool cleared = ChangeRootEntries(
                 image, [](const std::string& name) { return name[0] == '\xE5'; },
                 [](ByteVec& root, std::size_t at) { root[at + 20] = root[at + 21] = 0; });
             return cleared ? std::string() : "no deleted entries to change";
         },
         four},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::VolumeRecipe recipe{c.bytes, {"mkfs.fat", "-F", "32", "-s", "1"}};
        recipe.fillName = c.fillName;
        recipe.fill = c.fill;
        const qvtest::MadeImage& made = qvtest::Volume(recipe);
        ASSERT_TRUE(made.Ok()) << made.skipReason;
        qvtest::TempDir dir;
        const Recovered r = Recover("quick", made.path, dir.path() / "out");
        ASSERT_TRUE(r.run.Ok()) << r.run.Describe();
        for (std::size_t i = 0; i < c.deleted.size(); ++i)
            EXPECT_NE(WrittenAs(r, c.deleted[i]), "") << "deleted file " << i << " comes back byte for byte\n"
                                                      << r.run.out;
    }
}

TEST(FatDeletedExtents, ASizeLargerThanTheVolumeIsCutAtItsEndAndListedDamaged) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mdel");
    constexpr std::uint64_t kVolume = 16u << 20;
    const ByteVec live = Content(3000, 30), gone = Content(3000, 31);
    qvtest::VolumeRecipe recipe{kVolume, {"mkfs.fat", "-F", "16"}};
    recipe.fillName = "LIVE.BIN and deleted GONE.BIN, both with the size 0xFFFFFFFF";
    recipe.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
        const std::string img = image.string();
        if (!Copy(img, work, "LIVE.BIN", live) || !Copy(img, work, "GONE.BIN", gone) || !Delete(img, "GONE.BIN"))
            return "mtools failed";
        const bool changed = ChangeRootEntries(
            image, [](const std::string& name) { return name == "LIVE    BIN" || name == "\xE5ONE    BIN"; },
            [](ByteVec& root, std::size_t at) { std::fill_n(root.begin() + static_cast<std::ptrdiff_t>(at) + 28, 4, 0xFF); });
        return changed ? std::string() : "entries not found";
    };
    const qvtest::MadeImage& made = qvtest::Volume(recipe);
    ASSERT_TRUE(made.Ok()) << made.skipReason;
    qvtest::TempDir dir;
    const Recovered r = Recover("quick", made.path, dir.path() / "out");
    // A damaged file is written but not counted as recovered: the run says so
    // on its own line and ends with 1.
    ASSERT_EQ(r.run.exitCode, 1) << r.run.Describe();
    EXPECT_NE(r.run.out.find("# damaged\t#ONE.BIN\t"), std::string::npos) << r.run.out;
    // The quick scan lists deleted files; the live one is seen through the
    // deep scan, which lists every file of the volume.
    const qvtest::ToolRun deep = qvtest::RunTool({QVSCAN_PATH, "deep", made.path.string()});
    ASSERT_TRUE(deep.Ok()) << deep.Describe();
    const struct {
        const char* path;
        const ByteVec* content;
        const char* state;
        const std::string* listing;
    } cases[] = {
        {"#ONE.BIN", &gone, "deleted,damaged", &r.run.out},
        {"LIVE.BIN", &live, "live,damaged", &deep.out},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        bool listed = false;
        for (const qvtest::ListingRow& row : qvtest::ListingRows(*c.listing)) {
            if (row.path != c.path && !row.path.ends_with(std::string("/") + c.path)) continue;
            listed = true;
            EXPECT_GE(row.size, 0) << row.path;
            EXPECT_LE(row.size, static_cast<std::int64_t>(kVolume)) << row.path;
            EXPECT_EQ(row.state, c.state) << row.path;
        }
        EXPECT_TRUE(listed) << *c.listing;
    }
    ASSERT_EQ(r.files.count("#ONE.BIN"), 1u) << r.run.out;
    const ByteVec& written = r.files.at("#ONE.BIN");
    EXPECT_LE(written.size(), kVolume);
    ASSERT_GE(written.size(), gone.size());
    EXPECT_TRUE(std::equal(gone.begin(), gone.end(), written.begin())) << "the file's own bytes come first";
}

// Every entry's size past the volume (0xFFFFFFFF, 0x80000000, 0x7FFFFFFF),
// half of the files deleted: a live file gives its chain, a deleted one the
// free clusters from its start up to the next file's start, never the whole
// free space. The quick scan writes at most the image, the deep scan at most
// twice it; every deleted file is listed damaged with its own bytes first.
TEST(FatDeletedExtents, SizesPastTheVolumeWriteNoMoreThanTheImage) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mdel");
    constexpr std::uint64_t kVolume = 16u << 20;
    constexpr int kFiles = 8;
    std::vector<ByteVec> contents;
    for (int i = 0; i < kFiles; ++i) contents.push_back(Content(3000 * (i + 1), 40 + i));
    const auto name = [](int i) { return "F" + std::to_string(i) + ".BIN"; };
    qvtest::VolumeRecipe recipe{kVolume, {"mkfs.fat", "-F", "16"}};
    recipe.fillName = "F0..F7.BIN, the odd ones deleted, every size 0xFFFFFFFF, 0x80000000 or 0x7FFFFFFF";
    recipe.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
        const std::string img = image.string();
        for (int i = 0; i < kFiles; ++i)
            if (!Copy(img, work, name(i), contents[static_cast<std::size_t>(i)])) return "mcopy failed";
        for (int i = 1; i < kFiles; i += 2)
            if (!Delete(img, name(i))) return "mdel failed";
        int k = 0;
        const std::uint32_t sizes[] = {0xFFFFFFFF, 0x80000000, 0x7FFFFFFF};
        const bool changed = ChangeRootEntries(
            image, [](const std::string&) { return true; },
            [&](ByteVec& root, std::size_t at) {
                const std::uint32_t size = sizes[k++ % 3];
                for (int b = 0; b < 4; ++b) root[at + 28 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(size >> (8 * b));
            });
        return changed ? std::string() : "entries not found";
    };
    const qvtest::MadeImage& made = qvtest::Volume(recipe);
    ASSERT_TRUE(made.Ok()) << made.skipReason;
    const struct {
        const char* command;
        std::uint64_t bound;  // of the bytes written
    } cases[] = {{"quick", kVolume}, {"deep", 2 * kVolume}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        qvtest::TempDir dir;
        const Recovered r = Recover(c.command, made.path, dir.path() / "out");
        ASSERT_EQ(r.run.exitCode, 1) << r.run.Describe();
        std::uint64_t written = 0;
        for (const auto& [path, bytes] : r.files) written += bytes.size();
        EXPECT_LE(written, c.bound) << r.run.out;
        for (int i = 1; i < kFiles; i += 2) {
            const std::string listed = "#" + name(i).substr(1);
            SCOPED_TRACE(listed);
            ASSERT_EQ(r.rows.count(listed), 1u) << r.run.out;
            EXPECT_EQ(r.rows.at(listed).state, "deleted,damaged");
            ASSERT_EQ(r.files.count(listed), 1u) << r.run.out;
            const ByteVec& own = contents[static_cast<std::size_t>(i)];
            const ByteVec& bytes = r.files.at(listed);
            ASSERT_GE(bytes.size(), own.size());
            EXPECT_TRUE(std::equal(own.begin(), own.end(), bytes.begin())) << "its own bytes come first";
        }
    }
}

#endif

}  // namespace
