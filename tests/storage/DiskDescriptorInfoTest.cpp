// Descriptor texts as stored in the 1304-byte disk description.
#include "platform/os/BlockDeviceDescriptor.h"
#include "storage/DiskDescriptorInfo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Descriptor strings are followed from trimming and bus naming into the fixed-size record and its
// byte form. The last test fills a DiskDescriptorInfo, checks its fields, then takes it through
// ToBytes and FromBytes. Text fields are 260 bytes, of which 259 can hold text because the last is
// kept for the NUL.
TEST(DiskDescriptorInfo, TrimKeepsOneBlankOfTheFirstDoubleBlankAndSkipsLeadingBlanks) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The text ends after the first blank of a double blank, so "A  B  C" gives "A " and "
    // leading" gives nothing.
    const Case cases[] = {
        {"ABCDEFGHIJK   ", "ABCDEFGHIJK "}, {"  leading", ""}, {" one lead", "one lead"},
        {"A  B  C", "A "},                  {"single ", "single "}, {"", ""},
        {"   ", ""},                        {"no blanks", "no blanks"},
    };
    for (const auto& c : cases) EXPECT_EQ(TrimDescriptorText(c.in), c.out) << '"' << c.in << '"';
}

TEST(DiskDescriptorInfo, BusNamesOnlyForBusTypesOneToEight) {
    EXPECT_EQ(GetBusTypeDisplayName(7), "USB Device");
    EXPECT_EQ(GetBusTypeDisplayName(1), "SCSI Disk Device");
    EXPECT_EQ(GetBusTypeDisplayName(8), "RAID Disk Device");
    for (const int other : {0, 9, 11, 17, -1}) EXPECT_TRUE(GetBusTypeDisplayName(other).empty()) << other;
}

TEST(DiskDescriptorInfo, LongTextsAreCutAtACharacterBoundaryAndTheRecordRoundTrips) {
    platform::BlockDeviceDescriptor d;
    d.busType = 7;
    // The two bytes of the character would be numbers 259 and 260; keeping only the first would
    // leave broken UTF-8, so the text ends at 258.
    d.vendor = std::string(258, 'v') + "\xC3\xA9" + "tail";  // 'é' would straddle the 259-byte limit
    d.product = "Stick";
    d.serial = std::string(300, 's');
    DiskDescriptorInfo info;
    std::memset(info.revision, 'x', sizeof info.revision);  // filling must clear what was there
    FillDiskDescriptorInfo(d, info);
    EXPECT_EQ(std::string(info.vendor), std::string(258, 'v'));
    EXPECT_EQ(std::string(info.serial), std::string(259, 's'));
    EXPECT_STREQ(info.revision, "");
    EXPECT_STREQ(info.busName, "USB Device");

    const auto bytes = info.ToBytes();
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(std::memcmp(bytes.data() + 264, "Stick", 6), 0);  // product at 264, NUL included
    // The bus name is the fifth text: 4 + 4 * 260 = 1044.
    EXPECT_EQ(std::memcmp(bytes.data() + 1044, "USB Device", 11), 0);
    const auto back = DiskDescriptorInfo::FromBytes(bytes);
    EXPECT_EQ(back.ToBytes(), bytes);

    // A stored record whose text fills its whole field still reads as a
    // terminated text.
    auto full = bytes;
    // Overwrites the vendor field at offset 4 including its NUL, so strlen below is bounded only
    // if FromBytes ends the text itself.
    std::memset(full.data() + 4, 'q', 260);
    EXPECT_EQ(std::strlen(DiskDescriptorInfo::FromBytes(full).vendor), 259u);
}

}  // namespace
