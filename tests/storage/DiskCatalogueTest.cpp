// The image list of QUARVELTON_DISK_IMAGES and the order of disk names.
#include "platform/os/BlockDeviceCatalogue.h"

#include <gtest/gtest.h>

namespace {

// Tables of inputs go through ParseDiskImageList and NaturalNameLess, and each result is compared
// with the row's expectation. The two tests share no state. A list item splits into path and
// sector size only when the text after its last @ is a usable size; otherwise the size is 512.
TEST(DiskCatalogue, ImageListGivesOneDiskPerItemWithItsSectorSize) {
    struct Item {
        std::string path;
        std::uint32_t sectorSize;
    };
    struct Case {
        const char* list;
        std::vector<Item> disks;
    };
    const Case cases[] = {
        {"a.img:b.img@4096", {{"a.img", 512}, {"b.img", 4096}}},
        {"/x/y.img", {{"/x/y.img", 512}}},
        {"::a.img::", {{"a.img", 512}}},
        {"", {}},
        {"mail@host.img", {{"mail@host.img", 512}}},  // not a size: part of the name
        {"c.img@1000:d.img@0", {{"c.img", 512}, {"d.img", 512}}},  // sizes that are no sector size
        {"e@2.img@1024", {{"e@2.img", 1024}}},
    };
    for (const auto& c : cases) {
        const auto disks = platform::ParseDiskImageList(c.list);
        // Stops the test on a count mismatch, because the loop below indexes c.disks by the parsed
        // position.
        ASSERT_EQ(disks.size(), c.disks.size()) << c.list;
        for (std::size_t i = 0; i < disks.size(); ++i) {
            // Empty items use up no number: "::a.img::" gives a.img index 0.
            EXPECT_EQ(disks[i].index, static_cast<int>(i));
            EXPECT_EQ(disks[i].devicePath, c.disks[i].path) << c.list;
            EXPECT_EQ(disks[i].imageSectorSize, c.disks[i].sectorSize) << c.list;
            EXPECT_TRUE(disks[i].isImage);
            EXPECT_TRUE(disks[i].sysfsDir.empty());
        }
    }
}

TEST(DiskCatalogue, NaturalOrderComparesDigitRunsAsNumbers) {
    const std::vector<const char*> ordered = {"loop2", "loop10", "mmcblk0", "nvme0n1", "nvme0n2", "nvme1n1",
                                              "nvme10n1", "sda", "sdaa", "sdb", "sdz", "vda"};
    // Checks each pair in both directions and each name against itself, where i < j is false, so
    // the order must be strict.
    for (std::size_t i = 0; i < ordered.size(); ++i)
        for (std::size_t j = 0; j < ordered.size(); ++j)
            EXPECT_EQ(platform::NaturalNameLess(ordered[i], ordered[j]), i < j) << ordered[i] << " " << ordered[j];
    // Leading zeros do not count: neither name is less, so a sort treats them as equivalent.
    EXPECT_FALSE(platform::NaturalNameLess("a01", "a1"));
    EXPECT_FALSE(platform::NaturalNameLess("a1", "a01"));
}

}  // namespace
