/*
 * Builds 512-byte boot sectors in memory and checks which FAT type CFATDBR gives them and what its
 * accessors then answer. The FAT12 and FAT32 builders start from the FAT16 sector and overwrite
 * fields in it, so a change to the FAT16 one reaches all three. The table cases alter one of these
 * sectors, or the device's sector size, and leave the rest valid, so that a failure points at the
 * rule concerned. The last two tests repeat the typing on mkfs.fat volumes and on fixture images,
 * and are skipped when those are missing.
 */
#include "fs/fat/CFATDBR.h"

#include "FatImages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace fat_test;

namespace {

// The fields agree with each other: 512 root entries of 32 bytes fill exactly 32 sectors, and
// there are two FATs of 32 sectors after 4 reserved ones. Word 19 stays 0, so the total of 70000
// sectors is read from dword 32.
std::vector<std::uint8_t> Fat16Boot() {
    std::vector<std::uint8_t> b(512, 0);
    b[0] = 0xEB;
    PutLE(b, 11, 512, 2);
    b[13] = 4;
    PutLE(b, 14, 4, 2);
    b[16] = 2;
    PutLE(b, 17, 512, 2);
    PutLE(b, 19, 0, 2);
    PutLE(b, 22, 32, 2);
    PutLE(b, 32, 70000, 4);
    std::memcpy(&b[54], "FAT16   ", 8);
    b[510] = 0x55;
    b[511] = 0xAA;
    return b;
}

// Dword 32 keeps the 70000 from Fat16Boot beside the 8192 now in word 19. AccessorsFollowTheType
// needs both: it reads 8192 first, then clears word 19 and expects 70000.
std::vector<std::uint8_t> Fat12Boot() {
    auto b = Fat16Boot();
    std::memcpy(&b[54], "FAT12   ", 8);
    PutLE(b, 19, 8192, 2);
    PutLE(b, 22, 12, 2);
    return b;
}

// A FAT32 sector has no fixed root directory and no 16-bit FAT size, so words 17 and 22 become 0.
// The FAT size moves to dword 36 and the root directory to the cluster in dword 44. The text at 54
// is wiped because the type text of FAT32 is at 82.
std::vector<std::uint8_t> Fat32Boot() {
    auto b = Fat16Boot();
    std::memset(&b[54], 0, 8);
    PutLE(b, 17, 0, 2);
    PutLE(b, 22, 0, 2);
    PutLE(b, 36, 600, 4);
    PutLE(b, 44, 2, 4);
    std::memcpy(&b[82], "FAT32   ", 8);
    return b;
}

// sectorSize is that of the device, not the one written in the boot sector; a case where the two
// differ expects kNotFat. make builds a fresh sector for its case, so no edit carries over to the
// next one.
struct BootCase {
    const char* what;
    std::function<std::vector<std::uint8_t>()> make;
    std::uint32_t sectorSize;
    std::int32_t type;
};

}  // namespace

// The bounds depend on the type. 16 root entries fill one 512-byte sector, which is enough for
// FAT12 but too few for FAT16. 225 entries take 7200 bytes, a little over 14 sectors, and are
// refused because they end inside a sector; 8 entries fill only half of one.
TEST(FatBootSector, TypesByTheRulesInTheirOrder) {
    const BootCase cases[] = {
        {"plain FAT16", Fat16Boot, 512, kFat16},
        {"plain FAT12", Fat12Boot, 512, kFat12},
        {"plain FAT32", Fat32Boot, 512, kFat32},
        {"FAT32 that also reads FAT16 at 54 is FAT16",
         [] { auto b = Fat32Boot(); std::memcpy(&b[54], "FAT16   ", 8); PutLE(b, 17, 512, 2); PutLE(b, 22, 1, 2); return b; },
         512, kFat16},
        {"type text in lower case", [] { auto b = Fat16Boot(); std::memcpy(&b[54], "fat16   ", 8); return b; }, 512, kFat16},
        {"FAT16 type text padded with NULs", [] { auto b = Fat16Boot(); std::memcpy(&b[54], "FAT16\0\0\0", 8); return b; },
         512, kFat16},
        {"FAT32 type text padded with NULs", [] { auto b = Fat32Boot(); std::memcpy(&b[82], "FAT32\0\0\0", 8); return b; },
         512, kFat32},
        {"FAT12 type text padded with NULs and spaces",
         [] { auto b = Fat12Boot(); std::memcpy(&b[54], "FAT12 \0 ", 8); return b; }, 512, kFat12},
        {"type text with more after the name", [] { auto b = Fat16Boot(); std::memcpy(&b[54], "FAT16X  ", 8); return b; },
         512, kNotFat},
        {"FAT12 with 2048 root entries", [] { auto b = Fat12Boot(); PutLE(b, 17, 2048, 2); return b; }, 512, kFat12},
        {"FAT12 with 2049 root entries", [] { auto b = Fat12Boot(); PutLE(b, 17, 2049, 2); return b; }, 512, kNotFat},
        {"FAT12 with 201 FAT sectors", [] { auto b = Fat12Boot(); PutLE(b, 22, 201, 2); return b; }, 512, kNotFat},
        {"FAT16 has no upper bound on root entries",
         [] { auto b = Fat16Boot(); PutLE(b, 17, 4096, 2); PutLE(b, 22, 300, 2); return b; }, 512, kFat16},
        {"root entries not filling whole sectors", [] { auto b = Fat16Boot(); PutLE(b, 17, 225, 2); return b; }, 512, kNotFat},
        {"fewer than 224 root entries", [] { auto b = Fat16Boot(); PutLE(b, 17, 16, 2); return b; }, 512, kNotFat},
        {"FAT12 of a 720 KB floppy: 112 root entries", [] { auto b = Fat12Boot(); PutLE(b, 17, 112, 2); return b; },
         512, kFat12},
        {"FAT12 with one sector of root entries", [] { auto b = Fat12Boot(); PutLE(b, 17, 16, 2); return b; }, 512,
         kFat12},
        {"FAT12 without root entries", [] { auto b = Fat12Boot(); PutLE(b, 17, 0, 2); return b; }, 512, kNotFat},
        {"FAT12 root entries not filling a sector", [] { auto b = Fat12Boot(); PutLE(b, 17, 8, 2); return b; }, 512,
         kNotFat},
        {"one FAT", [] { auto b = Fat16Boot(); b[16] = 1; return b; }, 512, kNotFat},
        {"3 sectors per cluster", [] { auto b = Fat32Boot(); b[13] = 3; return b; }, 512, kNotFat},
        {"0 sectors per cluster", [] { auto b = Fat12Boot(); b[13] = 0; return b; }, 512, kNotFat},
        {"bytes per sector differ from the device", Fat16Boot, 4096, kNotFat},
        {"4096-byte sectors on a 4096-byte device",
         [] { auto b = Fat32Boot(); PutLE(b, 11, 4096, 2); return b; }, 4096, kFat32},
        {"device without a sector size", Fat16Boot, 0, kNotFat},
        {"FAT32 with no FAT sectors", [] { auto b = Fat32Boot(); PutLE(b, 36, 0, 4); return b; }, 512, kNotFat},
        {"missing signature", [] { auto b = Fat32Boot(); b[511] = 0; return b; }, 512, kNotFat},
    };
    // IsFAT is checked beside the type in each case, so the two answers cannot drift apart.
    for (const auto& c : cases) {
        auto bytes = c.make();
        CFATDBR dbr(bytes, c.sectorSize);
        EXPECT_EQ(dbr.GetFATType(), c.type) << c.what;
        EXPECT_EQ(dbr.IsFAT(), c.type != kNotFat) << c.what;
    }
}

// The span ends one byte early and so loses the 0xAA of the signature. Byte 13 still holds 4
// sectors per cluster, yet the accessor answers 0 because the sector has no type.
TEST(FatBootSector, ShortBufferIsNeverFat) {
    auto b = Fat16Boot();
    CFATDBR dbr(platform::Bytes(b.data(), 511), 512);
    EXPECT_FALSE(dbr.IsFAT());
    EXPECT_EQ(dbr.GetSectorsPerCluster(), 0u);
}

// The same question is answered from different fields: the FAT size comes from word 22 on FAT16
// and from dword 36 on FAT32, and the total from word 19 unless that is 0. FAT16 has no root
// cluster and answers 0.
TEST(FatBootSector, AccessorsFollowTheType) {
    auto fat16 = Fat16Boot();  // word 19 = 0: total from dword 32
    CFATDBR d16(fat16, 512);
    EXPECT_EQ(d16.GetTotalSectors(), 70000u);
    EXPECT_EQ(d16.GetSectorsPerFAT(), 32u);
    EXPECT_EQ(d16.GetRootCluster(), 0u);

    auto fat12 = Fat12Boot();  // word 19 = 8192
    CFATDBR d12(fat12, 512);
    ASSERT_EQ(d12.GetFATType(), kFat12);
    EXPECT_EQ(d12.GetTotalSectors(), 8192u);
    PutLE(fat12, 19, 0, 2);  // 32 MiB or more: the count is in dword 32
    CFATDBR large12(fat12, 512);
    ASSERT_EQ(large12.GetFATType(), kFat12);
    EXPECT_EQ(large12.GetTotalSectors(), 70000u);

    auto fat32 = Fat32Boot();
    CFATDBR d32(fat32, 512);
    EXPECT_EQ(d32.GetSectorsPerFAT(), 600u);
    EXPECT_EQ(d32.GetRootCluster(), 2u);
    EXPECT_EQ(d32.GetTotalSectors(), 70000u);

    // Three FATs leave the sector without a type. The reserved and total sector counts then answer
    // 0, while GetRawReservedSectors and GetRootEntryCount still give the bytes as they stand, 4
    // and 512.
    auto junk = Fat16Boot();
    junk[16] = 3;
    CFATDBR none(junk, 512);
    EXPECT_EQ(none.GetReservedSectorCount(), 0u);
    EXPECT_EQ(none.GetRawReservedSectors(), 4u);
    EXPECT_EQ(none.GetRootEntryCount(), 512u);
    EXPECT_EQ(none.GetTotalSectors(), 0u);
}

// The signature bytes at the end are not enough: with byte 0 cleared the answer is false although
// 55 AA is still there. A buffer shorter than a sector is refused too.
TEST(FatBootSector, HasBootSignature) {
    auto b = Fat16Boot();
    EXPECT_TRUE(HasBootSignature(b));
    b[0] = 0;
    EXPECT_FALSE(HasBootSignature(b));
    EXPECT_FALSE(HasBootSignature(platform::Bytes(b.data(), 100)));
}

TEST(FatBootSector, MkfsVolumesAreTypedByTheirFatWidth) {
    for (const FatImageSpec& spec : kMkfsSpecs) {
        const auto& img = MkfsImage(spec.fatBits);
        if (img.empty()) GTEST_SKIP() << "mkfs.fat or mtools missing";
        CFATDBR dbr(platform::Bytes(img.data(), 512), 512);
        const std::int32_t expected = spec.fatBits == 12 ? kFat12 : spec.fatBits == 16 ? kFat16 : kFat32;
        EXPECT_EQ(dbr.GetFATType(), expected) << "FAT" << spec.fatBits;
        EXPECT_EQ(dbr.GetSectorsPerCluster(), static_cast<std::uint32_t>(spec.sectorsPerCluster));
        // Both sides are widened to 64 bits before the multiplication, so a large volume cannot
        // wrap. As an example, 8192 sectors of 512 bytes equal 4096 KiB.
        EXPECT_EQ(std::uint64_t{dbr.GetTotalSectors()} * 512, std::uint64_t(spec.sizeKiB) * 1024);
    }
}

// fat32_small.raw.gz is listed twice on purpose: the same bytes are FAT32 on 2048-byte sectors and
// not FAT on 512-byte ones, because the sector size in the boot sector must match the device.
TEST(FatBootSector, RealImagesAreTyped) {
    const struct {
        const char* file;
        std::uint32_t sectorSize;
        std::int32_t type;
    } cases[] = {{"fat12.raw.gz", 512, kFat12},
                 {"fat16.raw.gz", 512, kFat16},
                 {"fat_lfn_test.raw.gz", 512, kFat32},
                 {"fat32_small.raw.gz", 2048, kFat32},
                 {"fat32_small.raw.gz", 512, kNotFat}};
    for (const auto& c : cases) {
        auto img = qvtest::FixtureBytes(FixturesDir() / "dfir_ntfs" / c.file);
        if (!img) GTEST_SKIP() << "shared fixtures not present: " << c.file;
        ASSERT_GE(img->size(), 512u);
        // 512 bytes are passed even when the device has 2048-byte sectors, since the boot fields
        // and the signature lie within them. The size check above keeps this span inside the
        // image.
        CFATDBR dbr(platform::Bytes(img->data(), 512), c.sectorSize);
        EXPECT_EQ(dbr.GetFATType(), c.type) << c.file << " on " << c.sectorSize << "-byte sectors";
    }
}
