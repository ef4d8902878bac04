// The dynamic-disk test: LDM entries in the MBR or its extended chain, or a
// GPT that lists both LDM partitions.
#include "storage/CMemoryStorageDevice.h"
#include "storage/DynamicDiskTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds small disk images in memory, each with only the partition-table bytes a case needs, and
// checks what IsDynamicDisk answers for them. A case's build function writes MBR, EBR or GPT
// entries into a zeroed Image, whose bytes then back a CMemoryStorageDevice that is passed to the
// check. No boot signature or GPT header is written, so the cases expecting 1 pass only while the
// check asks for neither.
struct Image {
    std::vector<std::uint8_t> bytes;
    std::uint32_t ss;

    Image(std::int64_t sectors, std::uint32_t sectorSize) : bytes(sectors * sectorSize), ss(sectorSize) {}

    // Partition-table entry `slot` (0..3) of the table in `sector`.
    void Entry(std::int64_t sector, int slot, std::uint8_t type, std::uint32_t start) {
        // The table starts at byte 446 of the sector whatever the sector size, with 16 bytes per
        // entry; the type is at byte 4 and the start sector at byte 8.
        auto* e = bytes.data() + sector * ss + 446 + 16 * slot;
        e[4] = type;
        // Little-endian, lowest byte first: 5000 (0x1388) is stored as 88 13 00 00.
        for (int i = 0; i < 4; ++i) e[8 + i] = static_cast<std::uint8_t>(start >> (8 * i));
    }
    // GPT entry `slot` (0..3) at LBA 2 with an ASCII name.
    void GptName(int slot, const std::string& name) {
        // The name field begins 56 bytes into a 128-byte entry. Slots 0 to 3 fill exactly one
        // 512-byte sector, hence the slot limit.
        auto* e = bytes.data() + 2 * ss + 128 * slot + 56;
        // UTF-16LE: the high bytes and the terminator are zeros left from the fresh image, so
        // writing a shorter name over a longer one would leave the old tail.
        for (std::size_t i = 0; i < name.size(); ++i) e[2 * i] = static_cast<std::uint8_t>(name[i]);
    }
};

TEST(DynamicDiskTest, FindsLdmEntriesAndLdmGptPartitions) {
    struct Case {
        const char* what;
        std::uint32_t sectorSize;
        std::int64_t sectors;
        // A plain function pointer, so the build lambdas can't capture anything.
        void (*build)(Image&);
        int expected;
    };
    const Case cases[] = {
        {"empty disk", 512, 100, [](Image&) {}, 0},
        {"LDM entry in the MBR", 512, 100, [](Image& i) { i.Entry(0, 2, 0x42, 63); }, 1},
        {"LDM entry on a disk of 6 sectors", 512, 6, [](Image& i) { i.Entry(0, 0, 0x42, 1); }, 0},
        {"LDM entry in the second EBR",
         512, 200,
         [](Image& i) {
             i.Entry(0, 0, 0x07, 2048);
             i.Entry(0, 1, 0x0F, 50);   // first EBR at 50, the extended base
             i.Entry(50, 0, 0x07, 1);
             i.Entry(50, 1, 0x05, 30);  // next EBR at base + 30 = 80
             i.Entry(80, 0, 0x42, 1);
         },
         1},
        {"extended chain that links back to itself",
         512, 200,
         [](Image& i) {
             i.Entry(0, 1, 0x85, 50);
             // The check must notice the loop, or this case would never finish.
             i.Entry(50, 1, 0x05, 0);  // base + 0: the EBR itself
         },
         0},
        {"extended link past the end of the disk", 512, 100, [](Image& i) { i.Entry(0, 1, 0x05, 5000); }, 0},
        {"GPT with both LDM partitions",
         512, 100,
         [](Image& i) {
             i.Entry(0, 0, 0xEE, 1);
             i.GptName(0, "Microsoft reserved partition");
             i.GptName(1, "LDM metadata partition");
             i.GptName(3, "LDM data partition");
         },
         1},
        {"GPT with both LDM partitions, 4096-byte sectors",
         4096, 20,
         [](Image& i) {
             i.Entry(0, 0, 0xEE, 1);
             // The data partition sits after the metadata one with a gap between, and LBA 2 is now
             // at byte 8192.
             i.GptName(2, "LDM data partition");
             i.GptName(0, "LDM metadata partition");
         },
         1},
        {"GPT with only the metadata partition",
         512, 100,
         [](Image& i) {
             i.Entry(0, 0, 0xEE, 1);
             i.GptName(1, "LDM metadata partition");
         },
         0},
        {"LDM names without a protective MBR",
         512, 100,
         [](Image& i) {
             i.Entry(0, 0, 0x07, 1);
             i.GptName(1, "LDM metadata partition");
             i.GptName(2, "LDM data partition");
         },
         0},
        {"LDM names beyond the first four GPT entries",
         512, 100,
         [](Image& i) {
             i.Entry(0, 0, 0xEE, 1);
             i.GptName(1, "LDM metadata partition");
             // The same byte GptName would reach for slot 4: 1024 + 512 + 56 = 1592.
             auto* e = i.bytes.data() + 3 * 512 + 56;  // entry 4, in LBA 3
             for (char c : std::string("LDM data partition")) { *e = static_cast<std::uint8_t>(c); e += 2; }
         },
         0},
    };
    for (const auto& c : cases) {
        Image image(c.sectors, c.sectorSize);
        c.build(image);
        CMemoryStorageDevice dev(image.bytes, c.sectorSize);
        EXPECT_EQ(IsDynamicDisk(dev, dev.GetSectorCount(), c.sectorSize), c.expected) << c.what;
    }
}

TEST(DynamicDiskTest, UnreadableSectorZeroOrUnknownSectorSizeIsNotDynamic) {
    Image image(100, 512);
    // This entry alone would make the disk dynamic, so each 0 below comes from the condition under
    // test.
    image.Entry(0, 0, 0x42, 1);
    CMemoryStorageDevice dev(image.bytes, 512);
    EXPECT_EQ(IsDynamicDisk(dev, 100, 0), 0);
    dev.SetUnreadable(0, 1);
    EXPECT_EQ(IsDynamicDisk(dev, 100, 512), 0);
}

}  // namespace
