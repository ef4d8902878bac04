// qvscan quick --recover on FAT12/16/32 volumes made by mkfs.fat whose FAT
// entries 0 and 1 are not what the format wrote: entry 1 with its shut-down
// and error flags in any state (as a driver stopped while mounted leaves it,
// or all clear), entry 0 naming another media byte than the boot sector, and
// a boot sector whose media byte is not a fixed disk's. Neither entry names
// a cluster: every deleted file comes back with its own bytes.
#include "FatTestSupport.h"
#include "MtoolsDeletedFiles.h"
#include "tests/support/ImageMaker.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace fat_test;

#ifdef QVSCAN_PATH

using Bytes = std::vector<std::uint8_t>;

unsigned Le16(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t Le32(const Bytes& b, std::size_t at) { return Le16(b, at) | (std::uint32_t{Le16(b, at + 2)} << 16); }

// Where the copies of a 512-byte-sector volume lie.
struct Copies {
    std::size_t first = 0;  // byte offset of the first copy
    std::size_t bytes = 0;  // length of one copy
    unsigned count = 0;
};
Copies CopiesOf(const Bytes& v) {
    const std::size_t perFat = Le16(v, 22) != 0 ? Le16(v, 22) : Le32(v, 36);
    return {std::size_t{Le16(v, 14)} * 512, perFat * 512, v[16]};
}

// Stores `value` in entry `index` of copy `copy` of a FAT of `bits`.
void PutEntry(Bytes& v, int bits, unsigned copy, unsigned index, std::uint32_t value) {
    const Copies c = CopiesOf(v);
    const std::size_t base = c.first + copy * c.bytes;
    if (bits == 32) {
        PutLE(v, base + index * 4, value, 4);
    } else if (bits == 16) {
        PutLE(v, base + index * 2, value, 2);
    } else {
        const std::size_t at = base + index * 3 / 2;
        unsigned word = Le16(v, at);
        word = (index & 1) ? ((word & 0x000F) | (value << 4)) : ((word & 0xF000) | (value & 0xFFF));
        PutLE(v, at, word, 2);
    }
}
void PutEntryInEveryCopy(Bytes& v, int bits, unsigned index, std::uint32_t value) {
    for (unsigned copy = 0; copy < CopiesOf(v).count; ++copy) PutEntry(v, bits, copy, index, value);
}
// Entry 0 with the media byte `media` and every other bit set.
std::uint32_t EntryZero(int bits, std::uint8_t media) {
    return (bits == 32 ? 0x0FFFFF00u : bits == 16 ? 0xFF00u : 0xF00u) | media;
}
std::uint32_t GetEntry(const Bytes& v, int bits, unsigned index) {
    const std::size_t base = CopiesOf(v).first;
    if (bits == 32) return Le32(v, base + index * 4) & 0x0FFFFFFF;
    if (bits == 16) return Le16(v, base + index * 2);
    const unsigned word = Le16(v, base + index * 3 / 2);
    return (index & 1) ? word >> 4 : word & 0xFFF;
}
unsigned LastEntry(const Bytes& v, int bits) { return static_cast<unsigned>(CopiesOf(v).bytes * 8 / bits) - 1; }
// The first cluster the first copy names as the next of another.
std::uint32_t FirstLink(const Bytes& v, int bits) {
    const std::uint32_t max = bits == 32 ? 0x0FFFFFF6u : bits == 16 ? 0xFFF6u : 0xFF6u;
    for (unsigned i = 2; i < LastEntry(v, bits); ++i)
        if (const std::uint32_t e = GetEntry(v, bits, i); e >= 2 && e <= max) return e;
    return 0;
}
void SetBootMedia(Bytes& v, std::uint8_t media) { v[21] = media; }

struct Width {
    int bits;
    qvtest::VolumeRecipe volume;
};

qvtest::VolumeRecipe MkfsVolume(int bits, std::uint64_t bytes, std::vector<std::string> extra = {}) {
    qvtest::VolumeRecipe recipe{bytes, {"mkfs.fat", "-F", std::to_string(bits)}};
    recipe.format.insert(recipe.format.end(), extra.begin(), extra.end());
    recipe.fillName = "fat" + std::to_string(bits) + ": " + kMtoolsFillName;
    recipe.fill = FillWithMtoolsFiles;
    return recipe;
}

TEST(FatEntryZeroOneQvscan, EveryDeletedFileComesBackWhateverEntriesZeroAndOneHold) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mdel");
    const Width widths[] = {
        {12, MkfsVolume(12, 4u << 20)},
        {16, MkfsVolume(16, 16u << 20)},
        {32, MkfsVolume(32, 40u << 20, {"-s", "1"})},
    };
    struct Case {
        const char* what;
        std::function<void(Bytes&, int bits)> change;
    };
    // Entry 1's two flags sit in its top bits: 0x800 of FAT12 (which has
    // none, but a driver may write them alike), 0x8000 of FAT16, 0x08000000
    // of FAT32.
    const auto flag = [](int bits) -> std::uint32_t { return bits == 32 ? 0x08000000u : bits == 16 ? 0x8000u : 0x800u; };
    const auto ones = [](int bits) -> std::uint32_t { return bits == 32 ? 0x0FFFFFFFu : bits == 16 ? 0xFFFFu : 0xFFFu; };
    const Case cases[] = {
        {"entry 1 all clear", [](Bytes& v, int bits) { PutEntryInEveryCopy(v, bits, 1, 0); }},
        {"entry 1 only the shut-down flag", [&](Bytes& v, int bits) { PutEntryInEveryCopy(v, bits, 1, flag(bits)); }},
        {"entry 1 all but the shut-down flag",
         [&](Bytes& v, int bits) { PutEntryInEveryCopy(v, bits, 1, ones(bits) & ~flag(bits)); }},
        {"entry 1 all ones", [&](Bytes& v, int bits) { PutEntryInEveryCopy(v, bits, 1, ones(bits)); }},
        {"entry 0 all clear", [](Bytes& v, int bits) { PutEntryInEveryCopy(v, bits, 0, 0); }},
        {"entry 0 all clear in the first copy only", [](Bytes& v, int bits) { PutEntry(v, bits, 0, 0, 0); }},
        {"entry 0 names F0, the boot sector F8",
         [](Bytes& v, int bits) { PutEntryInEveryCopy(v, bits, 0, EntryZero(bits, 0xF0)); }},
        {"entry 0 names FA in the first copy only",
         [](Bytes& v, int bits) { PutEntry(v, bits, 0, 0, EntryZero(bits, 0xFA)); }},
        // The copy that agrees with the boot sector joins two chains; the
        // one that does not holds.
        {"the first copy cross-linked, the second names F0",
         [](Bytes& v, int bits) {
             const std::uint32_t link = FirstLink(v, bits);
             EXPECT_NE(link, 0u) << "a live file of more than one cluster";
             PutEntry(v, bits, 0, LastEntry(v, bits), link);
             PutEntry(v, bits, 1, 0, EntryZero(bits, 0xF0));
         }},
        {"the boot sector names F0, entry 0 F8", [](Bytes& v, int) { SetBootMedia(v, 0xF0); }},
        {"the boot sector names FA, entry 0 F8, entry 1 clear",
         [](Bytes& v, int bits) {
             SetBootMedia(v, 0xFA);
             PutEntryInEveryCopy(v, bits, 1, 0);
         }},
    };
    qvtest::TempDir dir;
    for (const Width& w : widths) {
        const qvtest::MadeImage& made = qvtest::Volume(w.volume);
        ASSERT_TRUE(made.Ok()) << made.skipReason;
        const Bytes pristine = qvtest::ReadFileBytes(made.path);
        ASSERT_EQ(pristine[21], 0xF8) << "mkfs.fat names a fixed disk";
        for (const Case& c : cases) {
            SCOPED_TRACE("FAT" + std::to_string(w.bits) + ", " + c.what);
            Bytes bytes = pristine;
            c.change(bytes, w.bits);
            const fs::path image = dir.path() / "changed.img", out = dir.path() / "out";
            fs::remove_all(out);
            qvtest::WriteFileBytes(image, bytes);
            const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "quick", image.string(), "--recover", out.string()});
            if (!run.Ok()) {
                ADD_FAILURE() << run.Describe();
                continue;
            }
            EXPECT_EQ(ListedFiles(run.out), ExpectedDeletedFiles()) << run.out;
            for (const MtoolsFile& file : kMtoolsFiles)
                if (file.shown) {
                    EXPECT_EQ(qvtest::ReadFileBytes(out / file.shown), ContentOf(file)) << file.shown;
                }
        }
    }
}

#endif

}  // namespace
