// The LDM record layer: variable-length fields, VBLK slots joined into
// records, and the record layouts of each kind.
#include "storage/ldm/LdmFields.h"
#include "storage/ldm/LdmRecordParser.h"
#include "storage/ldm/LdmVblk.h"
#include "tests/storage/ldm/LdmImageBuilder.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace ldm_test;
// Checks the LDM record layer from the bottom up: length-prefixed fields first, then slots joined
// into raw records, then each record kind parsed, linked and rescaled. Most record tests build
// data bytes with the image builder, cut them into slots, and pass them through ParseVblk before a
// parser sees them, so a parser gets the same raw form it would get from a real area. ParseRecords
// must run before LinkRecords, since linking works on the parsed set. This constant is what a
// number field reads as when it cannot be read.
constexpr std::uint64_t kAllOnes = std::numeric_limits<std::uint64_t>::max();

// A field is one length byte followed by that many bytes, highest first, so {2, 1, 0} is 1 * 256 +
// 0 = 256 and consumes 3. A refused length gives all ones and consumes just the length byte, which
// lets the caller step on; with no room at all nothing is consumed.
TEST(LdmFields, NumbersAreBigEndianAndBoundedByTheRecord) {
    const struct {
        Bytes bytes;
        std::size_t room;
        std::uint64_t value;
        std::size_t consumed;
    } cases[] = {
        {{1, 5}, 2, 5, 2},
        {{2, 1, 0}, 3, 256, 3},
        {{8, 1, 2, 3, 4, 5, 6, 7, 8}, 9, 0x0102030405060708, 9},
        {{9, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8}, 10, 0x0102030405060708, 10},  // low 64 bits kept
        {{0, 7}, 2, kAllOnes, 1},
        {{65}, 1, kAllOnes, 1},
        {{3, 1, 2}, 3, kAllOnes, 1},        // longer than what is left
        {{2, 1, 2, 3}, 2, kAllOnes, 1},     // longer than the room given
        {{}, 0, kAllOnes, 0},
    };
    for (const auto& c : cases) {
        // Starts at 0 so that a refused field must be written as all ones and not merely left
        // alone.
        std::uint64_t value = 0;
        EXPECT_EQ(ReadVarNumber(c.bytes, value, c.room), c.consumed) << testing::PrintToString(c.bytes);
        EXPECT_EQ(value, c.value) << testing::PrintToString(c.bytes);
    }
}

// The width counts a closing zero, so a width of 4 leaves three characters: six letters come out
// as "abc". The consumed count is still 1 + 6 = 7, because the next field starts after the stored
// length and not after the kept text.
TEST(LdmFields, TextsAreCutToTheirFieldButConsumeTheirLength) {
    const struct {
        Bytes bytes;
        std::size_t room, width;
        std::string text;
        std::size_t consumed;
    } cases[] = {
        {{3, 'a', 'b', 'c', 9}, 5, 128, "abc", 4},
        {{0, 'a'}, 2, 128, "", 1},
        {{4, 'a', 'b'}, 3, 128, "", 1},                 // longer than the record
        {{3, 'a', 0, 'c'}, 4, 128, "a", 4},             // ends at a zero byte
        {{6, 'a', 'b', 'c', 'd', 'e', 'f'}, 7, 4, "abc", 7},  // wider than its field
    };
    for (const auto& c : cases) {
        // The old text must be replaced even when the field is empty or refused.
        std::string text = "old";
        EXPECT_EQ(ReadVarString(c.bytes, text, c.room, c.width), c.consumed) << testing::PrintToString(c.bytes);
        EXPECT_EQ(text, c.text) << testing::PrintToString(c.bytes);
    }
}

// Up to 255 bytes the values are distinct and non-zero, so a part that is misplaced, repeated or
// left as zeros shows up in the comparison.
Bytes DataOf(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i + 1);
    return b;
}

TEST(LdmVblk, RecordsOfSeveralPartsAreJoinedInSlotOrder) {
    const Bytes data = DataOf(150);
    const auto parts = Slots(7, 0, ldm_kind::kVolume, data);
    ASSERT_EQ(parts.size(), 2u);
    // Twenty bytes fit one slot, and the group number 8 differs from 7, so this slot must not be
    // taken for a part of the record under test.
    const Slot other = Slots(8, 0, ldm_kind::kDiskOld, DataOf(20))[0];
    const struct {
        const char* what;
        std::vector<Slot> slots;
        bool joined;
    } cases[] = {
        {"in order, with another record between", {parts[0], other, parts[1]}, true},
        {"second part missing", {parts[0], other}, false},
        {"second part ahead of the first in the area", {parts[1], parts[0]}, true},
    };
    for (const auto& c : cases) {
        const auto records = ParseVblk(Join(c.slots));
        ASSERT_FALSE(records.empty()) << c.what;
        const LdmRawRecord& r = records[0];
        // The record has its full size, 24 header bytes plus the stated 150, even when a part is
        // missing. Completeness is told by the first byte alone: 'V' when all parts were joined.
        ASSERT_EQ(r.size(), 24u + 150u) << c.what;
        EXPECT_EQ(r[0] == 'V', c.joined) << c.what;
        if (c.joined) {
            EXPECT_TRUE(std::equal(data.begin(), data.end(), r.begin() + 24)) << c.what;
        }
    }
    // Further parts are taken in slot order: a third part met before the
    // second cannot follow it.
    const auto three = Slots(9, 0, ldm_kind::kVolume, DataOf(250));
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(ParseVblk(Join({three[0], three[1], three[2]})).at(0)[0], 'V');
    // The record stays in the list but is marked incomplete by a first byte of 0, the same sign as
    // for a missing part.
    EXPECT_EQ(ParseVblk(Join({three[0], three[2], three[1]})).at(0)[0], 0);
}

TEST(LdmVblk, ALengthBeyondWhatThePartsCarryDropsTheRecord) {
    // Two parts carry at most 216 data bytes; neither a damaged length nor a
    // part count beyond the area's slots may size a buffer.
    const Bytes data = DataOf(150);
    // The stated length is 217, one more than two parts can hold, so this row sits right at the
    // limit.
    const auto tooLong = Slots(7, 0, ldm_kind::kVolume, data, 217);
    EXPECT_TRUE(ParseVblk(Join(tooLong)).empty());
    auto manyParts = Slots(9, 0, ldm_kind::kVolume, DataOf(20), 0xFFFFFFFF);
    // Bytes 14 and 15 raise the part count to 65535 while the area holds a single slot.
    manyParts[0][14] = 0xFF, manyParts[0][15] = 0xFF;
    EXPECT_TRUE(ParseVblk(Join(manyParts)).empty());
    const auto unused = Slots(0, 0, ldm_kind::kVolume, DataOf(20));
    EXPECT_TRUE(ParseVblk(Join(unused)).empty()) << "group number 0";
}

// Gives the single raw record that the data makes after a trip through slots. The check is an
// EXPECT because ASSERT macros need a function returning void; on failure an empty record goes
// back and the calling test carries on. The group must not be 0, which marks an unused slot.
LdmRawRecord OneRecord(std::uint32_t group, std::uint8_t flags, std::uint8_t kind, const Bytes& data) {
    auto records = ParseVblk(Join(Slots(group, flags, kind, data)));
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? LdmRawRecord{} : records[0];
}

// The flags are compared as a whole and not by the 0x08 bit: 0x0A has that bit set too, yet its
// column reads as 0.
TEST(LdmRecords, PartitionsCarryAColumnOnlyUnderTheColumnFlags) {
    // Apart from the column, which varies with the flags, each value differs from the others, so
    // two fields read in the wrong order cannot pass.
    const Partition p{5, 1000, 2048, 4096, 3, 2, 1};
    const struct {
        std::uint8_t flags;
        std::uint64_t column;
    } cases[] = {{0x08, 1}, {0x48, 1}, {0x0A, 0}, {0x00, 0}};
    for (const auto& c : cases) {
        const LdmPartitionRecord r = ParsePartitionVblk(OneRecord(1, c.flags, ldm_kind::kPartition, PartitionData(p)));
        EXPECT_EQ(r.columnIndex, c.column) << std::hex << int{c.flags};
        EXPECT_EQ(r.objectId, 5u);
        EXPECT_EQ(r.start, 1000);
        EXPECT_EQ(r.volumeOffset, 2048);
        EXPECT_EQ(r.size, 4096);
        EXPECT_EQ(r.componentId, 3u);
        EXPECT_EQ(r.diskId, 2u);
    }
}

TEST(LdmRecords, VolumesAndComponentsReadEveryField) {
    Volume v{0x42B, "Volume2", 3, 2, 96327, 0x07, "G:"};
    const LdmVolumeRecord withHint = ParseVolumeVblk(OneRecord(1, 0x02, ldm_kind::kVolume, VolumeData(v)));
    EXPECT_EQ(withHint.objectId, 0x42Bu);
    EXPECT_EQ(withHint.name, "Volume2");
    EXPECT_EQ(withHint.volumeType, "gen");
    EXPECT_EQ(withHint.state, "ACTIVE");
    EXPECT_EQ(withHint.typeCode, 3);
    EXPECT_EQ(withHint.componentCount, 2u);
    EXPECT_EQ(withHint.size, 96327u);
    EXPECT_EQ(withHint.partitionType, 0x07);
    EXPECT_EQ(withHint.guid[15], 0xAF);
    EXPECT_EQ(withHint.driveHint, "G:");
    // Only flags 0x02 exactly announce a drive hint.
    EXPECT_EQ(ParseVolumeVblk(OneRecord(1, 0x22, ldm_kind::kVolume, VolumeData(v))).driveHint, "");

    // The stripe size of 128 is not among the values given here; it comes from the builder, as do
    // the volume's "gen" and "ACTIVE" above.
    const LdmComponentRecord striped = ParseComponentVblk(OneRecord(2, 0x10, ldm_kind::kComponent, ComponentData({9, 1, 2, 0x42B, 2})));
    EXPECT_EQ(striped.type, 1);
    EXPECT_EQ(striped.partitionCount, 2u);
    EXPECT_EQ(striped.volumeId, 0x42Bu);
    EXPECT_EQ(striped.stripeSize, 128u);
    EXPECT_EQ(striped.columnCount, 2u);
}

TEST(LdmRecords, DiskRecordsOfBothLayoutsGiveTheIdentifierText) {
    const LdmDiskRecord old = ParseDiskVblkOld(
        OneRecord(1, 0, ldm_kind::kDiskOld, DiskDataOld(6, "c85a6ce4-edb3-4dbc-a3b9-7fba4b6e6f75")));
    EXPECT_EQ(old.name, "Disk6");
    EXPECT_EQ(old.diskId, "c85a6ce4-edb3-4dbc-a3b9-7fba4b6e6f75");
    EXPECT_EQ(old.altName, "alternate name");
    // The new layout holds the identifier as 16 raw bytes. They are printed in stored order with
    // no swapping in the first three groups, in lower case, so the result has the same form as the
    // text kept by the old layout.
    const std::array<std::uint8_t, 16> guid = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                               0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    const LdmDiskRecord newer = ParseDiskVblkNew(OneRecord(1, 0, ldm_kind::kDiskNew, DiskDataNew(7, guid)));
    EXPECT_EQ(newer.objectId, 7u);
    EXPECT_EQ(newer.diskId, "00112233-4455-6677-8899-aabbccddeeff");
}

TEST(LdmRecords, FixedFieldsPastTheRecordsEndReadAsZeros) {
    Bytes data = VolumeData({3, "Cut", 3, 1, 1000});
    data.resize(12);  // ends inside the state bytes
    const LdmVolumeRecord r = ParseVolumeVblk(OneRecord(1, 0x02, ldm_kind::kVolume, data));
    EXPECT_EQ(r.name, "Cut");
    EXPECT_EQ(r.typeCode, 0);
    // Missing data has two forms: a fixed field such as the type code becomes 0, while a
    // variable-length number such as the size becomes all ones. Code that uses the size has to
    // expect both.
    EXPECT_EQ(r.size, kAllOnes) << "a number with no room is all ones";
    EXPECT_EQ(r.partitionType, 0);
}

TEST(LdmRecords, LinksPutTheLastRecordFirstAndFindTheDisks) {
    std::vector<LdmRawRecord> raw;
    // Groups are numbered from 1, since group 0 would be dropped as unused. Components 2 and 3
    // name volume 1; partition 4 names component 2, and partitions 5 and 6 name component 3.
    for (const auto& [flags, kind, data] : std::vector<std::tuple<std::uint8_t, std::uint8_t, Bytes>>{
             {0, ldm_kind::kVolume, VolumeData({1, "V", 3, 2, 100})},
             {0, ldm_kind::kComponent, ComponentData({2, 2, 1, 1})},
             {0, ldm_kind::kComponent, ComponentData({3, 2, 2, 1})},
             {0, ldm_kind::kPartition, PartitionData({4, 0, 0, 100, 2, 8})},
             {0, ldm_kind::kPartition, PartitionData({5, 0, 0, 50, 3, 8})},
             {0, ldm_kind::kPartition, PartitionData({6, 0, 50, 50, 3, 9})},
             {0, ldm_kind::kDiskOld, DiskDataOld(8, "disk-eight")},
             {0, 0x35, DiskDataOld(9, "a disk group, not a disk")},
         })
        raw.push_back(OneRecord(static_cast<std::uint32_t>(raw.size() + 1), flags, kind, data));
    LdmRecordSet set = ParseRecords(raw);
    ASSERT_EQ(set.volumes.size(), 1u);
    ASSERT_EQ(set.disks.size(), 1u) << "kind 0x35 is no disk";
    LinkRecords(set);
    const LdmVolumeRecord& v = set.volumes[0];
    ASSERT_EQ(v.components.size(), 2u);
    // Links run in reverse of record order: component 3 comes before 2, and below it partition 6
    // before 5.
    EXPECT_EQ(v.components[0]->objectId, 3u);
    EXPECT_EQ(v.components[1]->objectId, 2u);
    ASSERT_EQ(v.components[0]->partitions.size(), 2u);
    EXPECT_EQ(v.components[0]->partitions[0]->objectId, 6u);
    EXPECT_EQ(v.components[0]->partitions[0]->disk, nullptr) << "disk 9 has no record";
    ASSERT_NE(v.components[0]->partitions[1]->disk, nullptr);
    EXPECT_EQ(v.components[0]->partitions[1]->disk->diskId, "disk-eight");
}

TEST(LdmRecords, SizesConvertToTheDisksSectors) {
    LdmRecordSet set;
    set.volumes.push_back({});
    set.volumes[0].size = 8000;
    set.partitions.push_back({});
    set.partitions[0].start = 800;
    set.partitions[0].size = 4000;
    set.partitions[0].volumeOffset = 80;
    // The factor is 4096 / 512 = 8, so 8000 becomes 1000 and 800 becomes 100. The volume offset
    // keeps its 80; dividing it here as well would scale it twice.
    ConvertRecordSizes(set, 4096);
    EXPECT_EQ(set.volumes[0].size, 1000u);
    EXPECT_EQ(set.partitions[0].start, 100);
    EXPECT_EQ(set.partitions[0].size, 500);
    EXPECT_EQ(set.partitions[0].volumeOffset, 80) << "converted when the volume is assembled";
}

}  // namespace
