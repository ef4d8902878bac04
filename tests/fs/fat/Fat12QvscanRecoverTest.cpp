// qvscan quick --recover on FAT12 volumes as mkfs.fat makes them, filled and
// partly deleted with mtools: volumes of a few MiB up to past 32 MiB,
// floppy-sized ones and one inside a partition table written by sfdisk.
// Every deleted file is listed under its deleted short name with its size
// and written with its own bytes.
#include "FatTestSupport.h"
#include "tests/support/ImageMaker.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace fat_test;

#ifdef QVSCAN_PATH

struct MtoolsFile {
    const char* target;  // mtools path
    const char* shown;   // the deleted file's path in the listing; null for a file kept
    std::size_t size;
};

// Written in this order, so the first data cluster holds a deleted file and
// its FAT entry is free. Sizes that take one cluster, several clusters and a
// part of one; the folder's files sit in a directory cluster rather than in
// the fixed root.
constexpr MtoolsFile kFiles[] = {
    {"::/ALPHA.BIN", "#LPHA.BIN", 3000},
    {"::/KEPT.TXT", nullptr, 7000},
    {"::/BRAVO.BIN", "#RAVO.BIN", 20000},
    {"::/DOCS/CHARLIE.TXT", "DOCS/#HARLIE.TXT", 1234},
    {"::/DOCS/STAYS.TXT", nullptr, 600},
};

std::vector<std::uint8_t> ContentOf(const MtoolsFile& file) {
    std::vector<std::uint8_t> bytes(file.size);
    // Seeded by the whole path, so no file starts like another.
    std::size_t seed = 0;
    for (const char* c = file.target; *c; ++c) seed = seed * 131 + static_cast<unsigned char>(*c);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 31 + seed * 17 + (i >> 8)) & 0xFF);
    return bytes;
}

std::string FillVolume(const fs::path& image, const fs::path& work) {
    if (std::string missing = qvtest::MissingTools({"mcopy", "mmd", "mdel"}); !missing.empty()) return missing;
    const std::string img = image.string();
    bool folderMade = false;
    for (const MtoolsFile& file : kFiles) {
        if (!folderMade && std::string(file.target).starts_with("::/DOCS/")) {
            if (!qvtest::RunTool({"mmd", "-i", img, "::/DOCS"}).Ok()) return "mmd failed";
            folderMade = true;
        }
        const fs::path source = work / "source";
        qvtest::WriteFileBytes(source, ContentOf(file));
        if (!qvtest::RunTool({"mcopy", "-i", img, source.string(), file.target}).Ok()) return "mcopy failed";
    }
    for (const MtoolsFile& file : kFiles)
        if (file.shown && !qvtest::RunTool({"mdel", "-i", img, file.target}).Ok()) return "mdel failed";
    return {};
}

// mkfs.fat with its own choices for the size: media byte, cluster size,
// root entries and FAT padding.
qvtest::VolumeRecipe Fat12Volume(std::uint64_t bytes) {
    qvtest::VolumeRecipe recipe{bytes, {"mkfs.fat", "-F", "12"}};
    recipe.fillName = "fat12: five files seeded by path, DOCS made before the fourth, three deleted";
    recipe.fill = FillVolume;
    return recipe;
}

// The listed files (not folders) by path, with their size and state; the
// header and count lines start with "# ".
std::map<std::string, std::string> ListedFiles(const std::string& listing) {
    std::map<std::string, std::string> files;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# ", 0) == 0) continue;
        std::istringstream fields(line);
        std::string path, size, state;
        if (!std::getline(fields, path, '\t') || !std::getline(fields, size, '\t') ||
            !std::getline(fields, state, '\t') || path.ends_with('/'))
            continue;
        // A deleted file of more than one cluster is read from its start
        // without a chain: not damaged, but its place is a guess its bytes
        // (of no format with a check) cannot settle. That is not asked here.
        if (state == "deleted,not checked") state = "deleted";
        files[path] = size + "\t" + state;
    }
    return files;
}

TEST(Fat12QvscanRecover, EveryDeletedFileOfMkfsVolumesComesBackWhole) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mdel", "sfdisk");
    struct Case {
        const char* what;
        qvtest::VolumeRecipe volume;
        const char* sfdiskScript;  // null: the volume is the image
    };
    const Case cases[] = {
        {"4 MiB, mkfs.fat's defaults", Fat12Volume(4u << 20), nullptr},
        {"1.44 MB floppy (media F0, one sector per cluster)", Fat12Volume(1474560), nullptr},
        {"720 KB floppy (112 root entries, two sectors per cluster)", Fat12Volume(737280), nullptr},
        {"16 MiB (each FAT copy padded to 16 sectors)", Fat12Volume(16u << 20), nullptr},
        {"40 MiB (sector count in the 32-bit field)", Fat12Volume(40u << 20), nullptr},
        {"4 MiB inside an MBR partition", Fat12Volume(4u << 20),
         "label: dos\nstart=2048, size=8192, type=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qvtest::MadeImage& made =
            c.sfdiskScript ? qvtest::Disk({8u << 20, false, c.sfdiskScript, {c.volume}}) : qvtest::Volume(c.volume);
        ASSERT_TRUE(made.Ok()) << made.skipReason;

        qvtest::TempDir dir;
        const fs::path out = dir.path() / "out";
        std::vector<std::string> command = {QVSCAN_PATH, "quick", made.path.string()};
        if (c.sfdiskScript) command.insert(command.end(), {"--partition", "0"});
        command.insert(command.end(), {"--recover", out.string()});
        const qvtest::ToolRun run = qvtest::RunTool(command);
        if (!run.Ok()) {
            ADD_FAILURE() << run.Describe();
            continue;
        }

        std::map<std::string, std::string> expected;
        for (const MtoolsFile& file : kFiles)
            if (file.shown) expected[file.shown] = std::to_string(file.size) + "\tdeleted";
        EXPECT_EQ(ListedFiles(run.out), expected) << run.out;
        for (const MtoolsFile& file : kFiles) {
            if (!file.shown) continue;
            EXPECT_EQ(qvtest::ReadFileBytes(out / file.shown), ContentOf(file)) << file.shown;
        }
    }
}

#endif

}  // namespace
