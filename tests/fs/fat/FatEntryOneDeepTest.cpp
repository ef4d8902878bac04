// The FAT deep scan of volumes whose FAT entry 1 is not what the format
// wrote (a driver that leaves the shut-down flag alone or clears both flags,
// FAT12's entry 1 in any state): entry 1 names no cluster, so a folder whose
// clusters are in pieces is still followed by its chain and every live file
// stays at its path, live, with its own bytes.
#include "FatDeepScanRun.h"
#include "FatTestSupport.h"

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/search/CSearchedPartitionInfo.h"
#include "tests/support/ImageMaker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace fat_test;
using Bytes = std::vector<std::uint8_t>;

// Five rounds of twelve. Staying below 100 keeps each name at two digits, which the name filter in
// the test relies on.
constexpr int kFolderFiles = 60;

std::string FileName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.BIN", i);
    return name;
}
// Seeds run from 100 to 159, apart from the 18 to 66 used for the gap files, so bytes taken from a
// wrong file show up.
std::uint32_t SeedOfFile(int i) { return 100 + static_cast<std::uint32_t>(i); }
// Sizes run from 700 to 2883 bytes, two to six clusters of 512 bytes, and no two files share one.
std::size_t SizeOfFile(int i) { return 700 + static_cast<std::size_t>(i) * 37; }

// DIR/ gets its files in rounds, a root file written between two rounds, so
// the folder's clusters lie in several pieces.
std::string FillFragmentedFolder(const fs::path& image, const fs::path& work) {
    // An empty string means success; other text is the reason the volume could not be filled.
    if (std::string missing = qvtest::MissingTools({"mcopy", "mmd"}); !missing.empty()) return missing;
    const std::string img = image.string();
    if (!qvtest::RunTool({"mmd", "-i", img, "::/DIR"}).Ok()) return "mmd failed";
    for (int i = 0; i < kFolderFiles; ++i) {
        const fs::path src = work / FileName(i);
        qvtest::WriteFileBytes(src, Pattern(SizeOfFile(i), SeedOfFile(i)));
        if (!qvtest::RunTool({"mcopy", "-i", img, src.string(), "::/DIR/" + FileName(i)}).Ok()) return "mcopy failed";
        // True after files 11, 23, 35, 47 and 59. With "." and ".." the folder holds 62 entries of
        // 32 bytes, so it needs at least four one-sector clusters and has to grow while other data
        // is being written.
        if (i % 12 == 11) {
            const fs::path gap = work / "gap";
            qvtest::WriteFileBytes(gap, Pattern(3000, 7 + static_cast<std::uint32_t>(i)));
            if (!qvtest::RunTool({"mcopy", "-i", img, gap.string(), "::/GAP" + std::to_string(i) + ".BIN"}).Ok())
                return "mcopy failed";
        }
    }
    return {};
}

unsigned Le16(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t Le32(const Bytes& b, std::size_t at) { return Le16(b, at) | (std::uint32_t{Le16(b, at + 2)} << 16); }

// Entry 1 of every copy of a 512-byte-sector volume set to `value`.
void PutEntryOne(Bytes& v, int bits, std::uint32_t value) {
    // The 16-bit sector count at offset 22 is zero on FAT32, which keeps a 32-bit count at offset
    // 36 instead.
    const std::size_t perFat = (Le16(v, 22) != 0 ? Le16(v, 22) : Le32(v, 36)) * std::size_t{512};
    // The first copy begins right after the reserved sectors, counted at offset 14.
    const std::size_t first = std::size_t{Le16(v, 14)} * 512;
    for (unsigned copy = 0; copy < v[16]; ++copy) {
        const std::size_t base = first + copy * perFat;
        if (bits == 32) {
            // A FAT32 entry uses 28 bits; the top four are reserved and keep what they held.
            PutLE(v, base + 4, (Le32(v, base + 4) & 0xF0000000u) | value, 4);
        } else if (bits == 16) {
            PutLE(v, base + 2, value, 2);
        } else {
            // FAT12 entry 1: the high nibble of byte 1 and byte 2.
            v[base + 1] = static_cast<std::uint8_t>((v[base + 1] & 0x0F) | ((value & 0xF) << 4));
            // For 0x7FF the high nibble of byte 1 becomes F and byte 2 becomes 0x7F. The low
            // nibble of byte 1 belongs to entry 0 and is left alone.
            v[base + 2] = static_cast<std::uint8_t>(value >> 4);
        }
    }
}

}  // namespace

TEST(FatEntryOneDeep, AFragmentedFolderKeepsItsLiveFilesWhateverEntryOneHolds) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd");
    // The cluster count decides the FAT type, so size and cluster size go together: 3072 sectors
    // stay below FAT12's limit of 4085 clusters, 32768 fit FAT16, and 80000 leave more than the
    // 65525 that FAT32 needs.
    const struct {
        int fatBits, sizeKiB, spc;
    } widths[] = {{12, 1536, 1}, {16, 16384, 1}, {32, 40000, 1}};
    struct Case {
        const char* what;
        std::uint32_t fat12, fat16, fat32;
    };
    // The last row is the control: it shows that the scan finds the files when entry 1 is
    // ordinary.
    const Case cases[] = {
        {"entry 1 only the shut-down flag", 0x800, 0x8000, 0x08000000},
        {"entry 1 all clear", 0x000, 0x0000, 0x00000000},
        {"entry 1 all but the shut-down flag", 0x7FF, 0x7FFF, 0x07FFFFFF},
        {"entry 1 as the format wrote it", 0xFFF, 0xFFFF, 0x0FFFFFFF},
    };
    qvtest::TempDir dir;
    for (const auto& w : widths) {
        qvtest::VolumeRecipe recipe;
        recipe.bytes = std::uint64_t(w.sizeKiB) * 1024;
        recipe.format = {"mkfs.fat", "-F", std::to_string(w.fatBits), "-s", std::to_string(w.spc)};
        recipe.fill = &FillFragmentedFolder;
        recipe.fillName = "fat-entry-one-deep: 60 files in a folder in five pieces";
        const qvtest::MadeImage& made = qvtest::Volume(recipe);
        ASSERT_TRUE(made.Ok()) << made.skipReason;
        const Bytes pristine = qvtest::ReadFileBytes(made.path);
        for (const Case& c : cases) {
            SCOPED_TRACE("FAT" + std::to_string(w.fatBits) + ", " + c.what);
            // Each case starts from the untouched image, so no earlier change to entry 1 carries
            // over.
            Bytes bytes = pristine;
            PutEntryOne(bytes, w.fatBits, w.fatBits == 32 ? c.fat32 : w.fatBits == 16 ? c.fat16 : c.fat12);
            const fs::path image = dir.path() / "changed.img";
            qvtest::WriteFileBytes(image, bytes);
            ImageFileDevice device(image);
            // Starts at an impossible value, so the check after the scan proves that a geometry
            // was reported before it is used to read files.
            std::int64_t base = -1;
            std::int32_t spc = 0;
            FatDeepScanRun scan(device, FatDeepScanRun::NoteGeometry(base, spc));
            ASSERT_EQ(scan.result, 0);
            ASSERT_GT(base, 0);

            // Holds pointers to the scan's nodes, so it is used only while `scan` is alive.
            std::map<std::string, const CFileNode*> live;
            int elsewhere = 0;
            scan.ForEachNode([&](const CFileNode& node, const std::string& path) {
                const IFileProperties* p = node.GetProperties();
                // Without a slash, `rfind` gives npos and adding 1 wraps to 0, which keeps the
                // whole path as the name.
                const std::string name = path.substr(path.rfind('/') + 1);
                // Passes names shaped like F07.BIN only; the folder itself and the longer
                // GAP11.BIN names are not counted.
                if (!p || name.size() != 7 || name[0] != 'F' || name.compare(3, 4, ".BIN") != 0) return;
                // The length test comes first because the subtraction below is unsigned. A file
                // under a made-up folder such as DIR3/ fails, as the four characters before its
                // name are "IR3/".
                const bool atItsPath = path.size() >= 4 + name.size() &&
                                       path.compare(path.size() - name.size() - 4, 4, "DIR/") == 0 &&
                                       path.find("Lost") == std::string::npos;
                if (atItsPath && !(p->GetState() & kStateDeleted)) live[name] = &node;
                else ++elsewhere;
            });
            EXPECT_EQ(live.size(), std::size_t{kFolderFiles});
            EXPECT_EQ(elsewhere, 0);
            for (int i = 0; i < kFolderFiles; ++i) {
                const auto it = live.find(FileName(i));
                // The count above has already reported a missing file; the others still get their
                // bytes compared.
                if (it == live.end()) continue;
                // Reads the file through the node's runs with the geometry the scan reported, so a
                // chain followed wrongly shows as different bytes even when name and path are
                // right.
                EXPECT_EQ(ReadByRuns(device, it->second, base, static_cast<std::uint32_t>(spc)),
                          Pattern(SizeOfFile(i), SeedOfFile(i)))
                    << it->first;
            }
        }
    }
}
