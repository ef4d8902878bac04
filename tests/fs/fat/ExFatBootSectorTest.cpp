/*
 * Checks how CExFatDBR judges and reads an exFAT boot sector. The first two tests take the sector
 * that ExFatBoot() builds, change a few bytes and look at IsValid or the accessors; the last one
 * takes sectors written by mkfs.exfat. IsValid is also given the device's sector size, so the same
 * bytes can pass for one device and fail for another.
 */
#include "fs/fat/CExFatDBR.h"

#include "ExFatBuilder.h"
#include "tests/support/ImageMaker.h"

#include <gtest/gtest.h>

#include <functional>

using namespace fat_test;

TEST(ExFatBootSector, ValidityRules) {
    using Bytes = std::vector<std::uint8_t>;
    // Cases are set up so that the named rule decides. Shifts 12 and 13 make clusters of 8192
    // sectors, so the count drops to 1 and 256 + 8192 still fits the 131072 sectors; with 12 and
    // 14 the count fits too, leaving the shift sum of 26 to fail. Shift 8 comes with a 256-byte
    // device, so the sizes agree and the shift itself is refused.
    const struct {
        const char* what;
        std::function<void(Bytes&)> change;
        std::uint32_t deviceSectorSize;
        bool valid;
    } cases[] = {
        {"as built", [](Bytes&) {}, 512, true},
        {"name in lower case", [](Bytes& b) { std::memcpy(&b[3], "exfat   ", 8); }, 512, false},
        {"non-zero byte at 63", [](Bytes& b) { b[63] = 1; }, 512, false},
        {"no signature", [](Bytes& b) { b[510] = 0; }, 512, false},
        {"shift 9 on a 4096-byte device", [](Bytes&) {}, 4096, false},
        {"shift 12 on a 4096-byte device",
         [](Bytes& b) { b[108] = 12; b[109] = 0; }, 4096, true},
        {"shifts 12 and 13", [](Bytes& b) { b[108] = 12; b[109] = 13; PutLE(b, 92, 1, 4); }, 4096, true},
        {"shifts 12 and 14", [](Bytes& b) { b[108] = 12; b[109] = 14; PutLE(b, 92, 1, 4); }, 4096, false},
        {"shift 8", [](Bytes& b) { b[108] = 8; }, 256, false},
        {"shift 200 (corrupt)", [](Bytes& b) { b[108] = 200; }, 512, false},
        {"cluster shift 255 (corrupt)", [](Bytes& b) { b[109] = 255; }, 512, false},
        {"three FATs", [](Bytes& b) { b[110] = 3; }, 512, false},
        {"no FATs", [](Bytes& b) { b[110] = 0; }, 512, false},
        {"root cluster 1", [](Bytes& b) { PutLE(b, 96, 1, 4); }, 512, false},
        {"cluster count 0", [](Bytes& b) { PutLE(b, 92, 0, 4); }, 512, false},
        {"FAT past the heap",
         [](Bytes& b) { PutLE(b, 80, 128, 4); PutLE(b, 84, 64, 4); PutLE(b, 88, 191, 4); }, 512, false},
        {"FAT ending at the heap",
         [](Bytes& b) { PutLE(b, 80, 128, 4); PutLE(b, 84, 64, 4); PutLE(b, 88, 192, 4); }, 512, true},
        {"heap past the volume", [](Bytes& b) { PutLE(b, 88, 200000, 4); }, 512, false},
        {"clusters past the volume", [](Bytes& b) { PutLE(b, 92, 16353 + 32, 4); }, 512, false},
        {"clusters exactly filling the volume", [](Bytes& b) { PutLE(b, 92, 16353, 4); }, 512, true},
        {"huge count must not wrap", [](Bytes& b) { PutLE(b, 92, 0xFFFFFFFF, 4); b[109] = 16; }, 512, false},
    };
    for (const auto& c : cases) {
        // A fresh sector for each case keeps one change out of the next.
        auto b = ExFatBoot();
        c.change(b);
        EXPECT_EQ(CExFatDBR(b).IsValid(c.deviceSectorSize), c.valid) << c.what;
    }
    auto b = ExFatBoot();
    // This view ends before the signature at byte 510, so the length alone must be enough to
    // refuse it.
    EXPECT_FALSE(CExFatDBR(platform::Bytes(b.data(), 300)).IsValid(512));
}

TEST(ExFatBootSector, AccessorsAndCorruptShifts) {
    auto b = ExFatBoot();
    CExFatDBR dbr(b);
    EXPECT_EQ(dbr.GetBytesPerSector(), 512u);
    EXPECT_EQ(dbr.GetSectorsPerCluster(), 8u);
    EXPECT_EQ(dbr.GetFatOffset(), 128u);
    EXPECT_EQ(dbr.GetClusterHeapOffset(), 256u);
    EXPECT_EQ(dbr.GetVolumeLength(), 131072u);
    EXPECT_EQ(dbr.GetRootDirectoryCluster(), 4u);
    // dbr was made before these writes, so the zeros expected below also show that it reads b
    // itself and keeps no copy. Shifting an integer by 255 is undefined in C++, hence a plain
    // zero.
    b[108] = 40;
    b[109] = 255;
    EXPECT_EQ(dbr.GetBytesPerSector(), 0u);
    EXPECT_EQ(dbr.GetSectorsPerCluster(), 0u);
}

TEST(ExFatBootSector, MkfsVolumesAreValid) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.exfat");
    for (const char* cluster : {"4096", "32768"}) {
        const qvtest::MadeImage& made = qvtest::Volume({16u << 20, {"mkfs.exfat", "-c", cluster}});
        ASSERT_TRUE(made.Ok()) << made.skipReason;
        auto bytes = qvtest::ReadFileBytes(made.path);
        CExFatDBR dbr(platform::Bytes(bytes.data(), 512));
        EXPECT_TRUE(dbr.IsValid(512)) << cluster;
        // The shift must match the size asked for: 8 sectors for 4096, 64 for 32768.
        EXPECT_EQ(std::uint64_t{dbr.GetSectorsPerCluster()} * 512, std::stoull(cluster));
        EXPECT_FALSE(dbr.IsValid(4096));
        // The backup boot region starts 12 sectors on and holds the same sector.
        CExFatDBR backup(platform::Bytes(bytes.data() + 12 * 512, 512));
        EXPECT_TRUE(backup.IsValid(512));
    }
}
