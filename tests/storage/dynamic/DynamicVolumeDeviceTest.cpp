// The dynamic volume devices: where each volume sector is read from, what
// missing members and failed reads give, and the factories' conditions.
#include "storage/CDiskDevice.h"
#include "storage/CMemoryStorageDevice.h"
#include "storage/DamageStopScope.h"
#include "storage/dynamic/CMirrorVolumeDevice.h"
#include "storage/dynamic/CRaid5VolumeDevice.h"
#include "storage/dynamic/CSpannedVolumeDevice.h"
#include "storage/dynamic/CStripedVolumeDevice.h"
#include "storage/dynamic/DynamicVolumeFactories.h"
#include "tests/storage/FakeDisk.h"
#include "tests/storage/dynamic/DynamicVolumeParts.h"
#include "tests/storage/partitions/SparseTestDisk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

// Every sector of member disk `id` carries the id and its own sector number.
std::shared_ptr<CMemoryStorageDevice> StampedMember(std::uint32_t id, std::int64_t sectors) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(sectors) * 512);
    for (std::int64_t s = 0; s < sectors; ++s) {
        // The id takes bytes 0 to 3 and the sector number bytes 4 to 11. StampOf reads the same
        // offsets, so the two must change together.
        std::memcpy(&bytes[s * 512], &id, 4);
        std::memcpy(&bytes[s * 512 + 4], &s, 8);
        // The rest varies with the sector so that XOR rebuilds are checked in full.
        for (std::size_t i = 12; i < 512; ++i) bytes[s * 512 + i] = static_cast<std::uint8_t>(id * 31 + s * 7 + i);
    }
    return std::make_shared<CMemoryStorageDevice>(std::move(bytes));
}

// The origin of a sector, as read back from its first 12 bytes. Comparing it with an expected
// value tells both which member was read and where on it.
struct Stamp {
    std::uint32_t id;
    std::int64_t sector;
    bool operator==(const Stamp&) const = default;
};

// Copies the fields out with memcpy because the 8-byte number starts at offset 4, where a direct
// 64-bit load could be misaligned.
Stamp StampOf(const std::uint8_t* sector) {
    Stamp s{};
    std::memcpy(&s.id, sector, 4);
    std::memcpy(&s.sector, sector + 4, 8);
    return s;
}

// Lets a failed EXPECT_EQ print the member and sector instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Stamp& s) { return os << "{member " << s.id << ", sector " << s.sector << "}"; }

using storage_test::Description;
using storage_test::Member;

// Reads one volume sector into a buffer of the device's own sector size and decodes its stamp. A
// failed read is recorded with the sector number but does not end the test, so the stamp
// comparison after it may fail too.
Stamp ReadStamp(IStorageDevice& device, std::int64_t sector) {
    std::vector<std::uint8_t> buffer(device.GetSectorSize());
    EXPECT_EQ(device.ReadSectors(buffer.data(), sector, 1), 1) << "volume sector " << sector;
    return StampOf(buffer.data());
}

// The members start at sectors 100 and 50, so a mapping that drops or swaps the first sectors
// shows up. Volume sector 2047 is stripe 15: row 7 of column 1, 127 into the stripe, hence 7 * 128
// + 127 = 1023 past that member's start.
TEST(StripedVolume, MapsVolumeSectorsToRowsOfTheColumnMembers) {
    // Two members with 64 KiB stripes (128 sectors): stripe k on member k mod 2.
    MemberExtentList members = {Member(StampedMember(0, 2000), 100, 0, 1024, 0),
                                Member(StampedMember(1, 2000), 50, 0, 1024, 1)};
    auto volume = CreateStripedVolumeDevice(kVolumeStriped, Description(2048), members);
    ASSERT_TRUE(volume);
    const struct {
        std::int64_t volumeSector;
        Stamp expected;
    } cases[] = {
        {0, {0, 100}},          {127, {0, 227}},       {128, {1, 50}},
        {300, {0, 100 + 172}},  // row 1, column 0, 44 into the stripe
        {2047, {1, 50 + 1023}},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadStamp(*volume, c.volumeSector), c.expected) << c.volumeSector;
}

// Checks that the mapping keeps 64-bit arithmetic throughout: the volume sector, the member sector
// and the extent length in this test all exceed what a signed 32-bit integer holds.
TEST(StripedVolume, SectorsAboveTwoToThe31MapToTheRightMember) {
    auto d0 = std::make_shared<testdisk::SparseTestDisk>(std::int64_t{3} << 31);
    auto d1 = std::make_shared<testdisk::SparseTestDisk>(std::int64_t{3} << 31);
    // 5 * 2^30 sectors for each member: it fits in the disks of 6 * 2^30 sectors and makes the
    // volume 10 * 2^30 long, so the target just above 2^32 lies well inside.
    const std::int64_t length = std::int64_t{5} << 30;
    auto volume = CreateStripedVolumeDevice(kVolumeStriped, Description(2 * length),
                                            {Member(d0, 0, 0, length, 0), Member(d1, 0, 0, length, 1)});
    ASSERT_TRUE(volume);
    // Volume sector 2^32 + 300 is stripe 2^25 + 2: row 2^24 + 1 of member 0, 44 in.
    const std::int64_t target = (std::int64_t{1} << 32) + 300;
    // Row 2^24 + 1 times 128 sectors, plus 44, gives member sector 2^31 + 172. Computed in 32
    // bits, this product would overflow.
    const std::int64_t onMember = ((std::int64_t{1} << 24) + 1) * 128 + 44;
    // Put takes a byte offset, hence the factor 512. The marker is written at this one place on
    // member 0, so a read from another row or from member 1 does not find it.
    d0->Put(onMember * 512, "found", 5);
    std::vector<std::uint8_t> buffer(512);
    ASSERT_EQ(volume->ReadSectors(buffer.data(), target, 1), 1);
    EXPECT_EQ(std::memcmp(buffer.data(), "found", 5), 0);
}

// With three columns, row r has its parity on column 2 - r mod 3, and the data chunks start on the
// column after it and wrap round. In row 1 the parity is on column 1, so volume sector 256 is on
// column 2 and 384 on column 0.
TEST(Raid5Volume, DataRotatesRoundTheParityColumn) {
    MemberExtentList members;
    // The first sectors 0, 10 and 20 differ so that the expected stamps also prove that the right
    // member's start was added. A row holds 256 data sectors, two chunks of 128, so the 1024
    // volume sectors fill four rows.
    for (std::uint32_t c = 0; c < 3; ++c) members.push_back(Member(StampedMember(c, 1000), 10 * c, 0, 768, c));
    auto volume = CreateRaid5VolumeDevice(kVolumeRaid5, Description(1024), members);
    ASSERT_TRUE(volume);
    // Row r's chunks lie at each member's first sector + r * 128.
    const struct {
        std::int64_t volumeSector;
        Stamp expected;
    } cases[] = {
        {0, {0, 0}},          {200, {1, 10 + 72}},  // row 0: parity on column 2
        {256, {2, 20 + 128}}, {384, {0, 128}},      // row 1: parity on column 1
        {512, {1, 10 + 256}}, {700, {2, 20 + 256 + 60}},  // row 2: parity on column 0
        {768, {0, 384}},                                 // row 3 starts the cycle again
    };
    for (const auto& c : cases) EXPECT_EQ(ReadStamp(*volume, c.volumeSector), c.expected) << c.volumeSector;
}

// Sectors of a RAID-5 volume whose chunks are the XOR of the other columns.
std::vector<std::uint8_t> XorOf(const std::vector<std::shared_ptr<CMemoryStorageDevice>>& disks,
                                const std::vector<std::int64_t>& sectors) {
    // The two lists run in parallel: sectors[i] is the sector taken from disks[i]. Starting from
    // zeros leaves the first disk's bytes unchanged by the XOR.
    std::vector<std::uint8_t> out(512, 0);
    for (std::size_t i = 0; i < disks.size(); ++i)
        for (std::size_t b = 0; b < 512; ++b) out[b] ^= disks[i]->Bytes()[sectors[i] * 512 + b];
    return out;
}

// The stamped members do not hold real parity, so a rebuilt sector differs from what column 1
// stores: ids 0 and 2 give 2, not 1. That is how the test tells a rebuild from a direct read.
TEST(Raid5Volume, RebuildsAMissingOrUnreadableChunkFromTheOthers) {
    std::vector<std::shared_ptr<CMemoryStorageDevice>> disks = {StampedMember(0, 600), StampedMember(1, 600),
                                                                StampedMember(2, 600)};
    // Builds a volume over the same three disks, with a null disk in place of column 1 when asked.
    // The entry stays in the list, so the column count, and with it the layout, does not change.
    const auto make = [&](bool withColumn1) {
        MemberExtentList members;
        for (std::uint32_t c = 0; c < 3; ++c)
            members.push_back(Member(c == 1 && !withColumn1 ? nullptr : disks[c], 0, 0, 512, c));
        return CreateRaid5VolumeDevice(kVolumeRaid5, Description(1024), members);
    };
    // Volume sectors 128-255 lie on column 1, row 0: the XOR of the row-0
    // chunks of columns 0 and 2.
    auto missing = make(false);
    ASSERT_TRUE(missing);
    std::vector<std::uint8_t> buffer(512);
    // The first, a middle and the last-sector case of the chunk. Subtracting 128 gives the sector
    // on the members, since they start at 0 and this is row 0.
    for (std::int64_t s : {128, 200, 255}) {
        ASSERT_EQ(missing->ReadSectors(buffer.data(), s, 1), 1);
        EXPECT_EQ(buffer, XorOf({disks[0], disks[2]}, {s - 128, s - 128})) << s;
    }
    // A bad sector of a present member is rebuilt the same way.
    auto whole = make(true);
    // Volume sector 200 is 72 into column 1's chunk of row 0. The volume already exists here, so
    // the error appears on a member that was present when it was made.
    disks[1]->SetUnreadable(72, 1);
    ASSERT_EQ(whole->ReadSectors(buffer.data(), 200, 1), 1);
    EXPECT_EQ(buffer, XorOf({disks[0], disks[2]}, {72, 72}));
    // When another member fails on the same chunk there is nothing to rebuild from.
    disks[2]->SetUnreadable(72, 1);
    // One parity chunk can replace one lost chunk of a row. With columns 1 and 2 both failing at
    // sector 72 the read must report failure rather than hand out invented data.
    EXPECT_EQ(whole->ReadSectors(buffer.data(), 200, 1), 0);
}

// Extents can cover only part of a member's rows. Runs the same check on both layouts, since each
// works out the row from the volume sector in its own way.
TEST(StripedAndRaid5Volumes, RowsOutsideAMembersExtentAreNotRead) {
    // Each member's extent covers rows 1 and 2 of it only (offset 128, 256 sectors).
    for (const bool raid5 : {false, true}) {
        MemberExtentList members;
        for (std::uint32_t c = 0; c < 3; ++c) members.push_back(Member(StampedMember(c, 2000), 0, 128, 256, c));
        auto volume = raid5 ? CreateRaid5VolumeDevice(kVolumeRaid5, Description(1536), members)
                            : CreateStripedVolumeDevice(kVolumeStriped, Description(1536), members);
        ASSERT_TRUE(volume);
        std::vector<std::uint8_t> buffer(512);
        // Volume sectors in one row: three columns of 128 for stripes, but two for RAID-5, where
        // one column holds parity. Row 3 thus starts at 1152 or 768, both below the volume's 1536
        // sectors, so its failure comes from the extents and not from the volume's end.
        const std::int64_t rowSectors = raid5 ? 256 : 384;
        // In the RAID-5 volume the row is outside the extents of all three members, so there is
        // also nothing to rebuild it from.
        EXPECT_EQ(volume->ReadSectors(buffer.data(), 0, 1), 0) << "row 0 lies before the extent, raid5 " << raid5;
        EXPECT_EQ(volume->ReadSectors(buffer.data(), rowSectors, 1), 1) << "row 1, raid5 " << raid5;
        EXPECT_EQ(volume->ReadSectors(buffer.data(), 3 * rowSectors, 1), 0) << "row 3 lies past it, raid5 " << raid5;
    }
}

// Tells two kinds of hole apart: an extent whose disk is missing reads as zeros with success,
// while a range that no extent describes is an error.
TEST(SpannedVolume, ExtentsFollowInVolumeOrderAndMissingOnesReadAsZeros) {
    auto d0 = StampedMember(0, 300);
    auto d2 = StampedMember(2, 300);
    const MemberExtentList members = {Member(d0, 10, 0, 100), Member(nullptr, 0, 100, 100), Member(d2, 20, 200, 100)};
    auto volume = CreateSpannedVolumeDevice(kVolumeSpanned, Description(300), members);
    ASSERT_TRUE(volume);
    std::vector<std::uint8_t> buffer(300 * 512);
    // The read covers volume sectors 50 to 249 and crosses all three extents. Sector 50 is 10 + 50
    // = 60 on d0, sector 99 is 109, sectors 100 to 199 have no disk, and sector 200 is the first
    // of the last extent, 20 on d2.
    ASSERT_EQ(volume->ReadSectors(buffer.data(), 50, 200), 1);
    EXPECT_EQ(StampOf(&buffer[0]), (Stamp{0, 60}));
    EXPECT_EQ(StampOf(&buffer[49 * 512]), (Stamp{0, 109}));
    EXPECT_TRUE(std::all_of(&buffer[50 * 512], &buffer[150 * 512], [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(StampOf(&buffer[150 * 512]), (Stamp{2, 20}));
    // The strict read owns up to the missing member instead.
    EXPECT_EQ(volume->ReadSectorsStrict(buffer.data(), 50, 200), 0);
    // A strict read succeeds when its own range is fully backed by a disk; the missing member
    // elsewhere in the volume does not matter.
    EXPECT_EQ(volume->ReadSectorsStrict(buffer.data(), 0, 100), 1);

    // A gap between the extents fails the read.
    auto gapped = CreateSpannedVolumeDevice(kVolumeSpanned, Description(300), {Member(d0, 0, 0, 100), Member(d2, 0, 200, 100)});
    // Sectors 90 to 99 exist, but 100 to 109 belong to no extent, and the partial data does not
    // turn the result into a success.
    EXPECT_EQ(gapped->ReadSectors(buffer.data(), 90, 20), 0);
}

TEST(DynamicVolumes, ReadsAreCheckedAndCutAtTheVolumesEnd) {
    auto volume = CreateSimpleVolumeDevice(kVolumeSimple, Description(100), {Member(StampedMember(0, 200), 30, 0, 100)});
    ASSERT_TRUE(volume);
    // The 0xAA filling shows that the zeros past the volume's end are written by the read and were
    // not in the buffer before.
    std::vector<std::uint8_t> buffer(10 * 512, 0xAA);
    // 10 sectors from 4 before the end: 4 of data, 6 of zeros, success.
    ASSERT_EQ(volume->ReadSectors(buffer.data(), 96, 10), 1);
    // Volume sector 99, the last one, is member sector 30 + 99 = 129.
    EXPECT_EQ(StampOf(&buffer[3 * 512]), (Stamp{0, 129}));
    EXPECT_TRUE(std::all_of(&buffer[4 * 512], buffer.data() + buffer.size(), [](std::uint8_t b) { return b == 0; }));
    const struct {
        std::int64_t first, count;
    } refused[] = {{-1, 1}, {101, 1}, {0, 101}, {0, -1}};
    // The buffer has room for 10 sectors, so the count of 101 has to be refused before data is
    // copied, or the read would run past the buffer.
    for (const auto& r : refused) EXPECT_EQ(volume->ReadSectors(buffer.data(), r.first, r.count), 0) << r.first << "+" << r.count;
}

// A stripe is 64 KiB whatever the sector size: 16 sectors of 4096 bytes or 128 of 512. With the
// first disk missing, 512 applies even though the second disk has 4096-byte sectors.
TEST(DynamicVolumes, SectorSizeAndStripeComeFromTheFirstMemberDisk) {
    auto big = std::make_shared<CMemoryStorageDevice>(std::vector<std::uint8_t>(4096 * 64), 4096);
    const struct {
        std::shared_ptr<IStorageDevice> firstDisk;
        std::uint32_t sectorSize, stripe;
    } cases[] = {{big, 4096, 16}, {nullptr, 512, 128}};
    for (const auto& c : cases) {
        const MemberExtentList members = {Member(c.firstDisk, 0, 0, 32, 0), Member(big, 0, 0, 32, 1)};
        // Constructed directly because GetStripeSectors is called on the concrete classes, while
        // the factories hand back an IDynamicDevice pointer.
        CStripedVolumeDevice striped(kVolumeStriped, Description(64), members);
        CRaid5VolumeDevice raid5(kVolumeRaid5, Description(32), members);
        EXPECT_EQ(striped.GetSectorSize(), c.sectorSize);
        EXPECT_EQ(striped.GetStripeSectors(), c.stripe);
        EXPECT_EQ(raid5.GetStripeSectors(), c.stripe);
    }
}

// One half of a mirror: a simple volume of 200 sectors in which volume sector v lies at first + v
// on the disk. The caller passes the result on, and the mirror owns it.
std::unique_ptr<IDynamicDevice> SimplePlex(std::shared_ptr<IStorageDevice> disk, std::int64_t first) {
    return CreateSimpleVolumeDevice(kVolumeMirror, Description(200), {Member(std::move(disk), first, 0, 200)});
}

// The mirror reads in chunks of 63 sectors and tries the first plex before the second. Plex b
// starts at sector 100, so a stamp shows which half a sector came from by its number as well as
// its id.
TEST(MirrorVolume, ReadsEachChunkFromAPlexThatReadsIt) {
    auto a = StampedMember(1, 400);
    auto b = StampedMember(2, 400);
    CMirrorVolumeDevice mirror(kVolumeMirror, Description(200), SimplePlex(a, 0), SimplePlex(b, 100));
    std::vector<std::uint8_t> buffer(126 * 512);
    // The first plex fails inside the first chunk: the whole chunk comes from the second.
    a->SetUnreadable(10, 1);
    // 126 sectors are exactly two chunks. Sector 10 spoils a's first chunk, so 0 to 62 come from b
    // at 100 to 162; the second chunk goes back to a, at sector 63.
    ASSERT_EQ(mirror.ReadSectors(buffer.data(), 0, 126), 1);
    EXPECT_EQ(StampOf(&buffer[0]), (Stamp{2, 100}));
    EXPECT_EQ(StampOf(&buffer[62 * 512]), (Stamp{2, 162}));
    EXPECT_EQ(StampOf(&buffer[63 * 512]), (Stamp{1, 63}));
    // Both fail somewhere in the chunk: sector by sector, a sector neither reads is zero.
    b->SetUnreadable(120, 1);  // volume sector 20
    b->SetUnreadable(110, 1);  // volume sector 10, bad on both
    // Now neither plex can give the chunk whole. Sectors 9 and 20 still come from a, the first
    // plex; sector 20 is bad on b only. Sector 10 is bad on both, and a plain read gives zeros for
    // it and still succeeds.
    ASSERT_EQ(mirror.ReadSectors(buffer.data(), 0, 63), 1);
    EXPECT_EQ(StampOf(&buffer[9 * 512]), (Stamp{1, 9}));
    EXPECT_TRUE(std::all_of(&buffer[10 * 512], &buffer[11 * 512], [](std::uint8_t x) { return x == 0; }));
    EXPECT_EQ(StampOf(&buffer[20 * 512]), (Stamp{1, 20}));
    // The same range fails when read strictly, because sector 10 is on neither plex.
    EXPECT_EQ(mirror.ReadSectorsStrict(buffer.data(), 0, 63), 0);
}

// The fallback works only if the mirror asks its plexes in a way that reveals the bad sector; a
// plain read of the first plex would look like success and the zeros would be taken as data.
TEST(MirrorVolume, FallsBackOverASectorTheDiskWouldReadAsZeros) {
    // A real disk answers a plain read of a bad sector with
    // zeros and success; the mirror must still take the other half's copy.
    auto state = std::make_shared<storage_test::FakeDiskState>();
    state->sizeBytes = 400 * 512;
    state->badSectors = {5};
    storage_test::FakeDiskProvider provider(state);
    // The disk is given the provider's address, so the provider is declared first and outlives it.
    auto disk = std::make_shared<CDiskDevice>(0, &provider);
    ASSERT_TRUE(disk->IsOpen());
    auto other = StampedMember(2, 400);
    CMirrorVolumeDevice mirror(kVolumeMirror, Description(200), SimplePlex(disk, 0), SimplePlex(other, 0));
    std::vector<std::uint8_t> buffer(512);
    ASSERT_EQ(mirror.ReadSectors(buffer.data(), 5, 1), 1);
    EXPECT_EQ(StampOf(buffer.data()), (Stamp{2, 5}));
    // These two reads confirm the premise: the same sector fails strictly and succeeds plainly on
    // the disk itself.
    EXPECT_EQ(disk->ReadSectorsStrict(buffer.data(), 5, 1), 0);
    EXPECT_EQ(disk->ReadSectors(buffer.data(), 5, 1), 1);
}

TEST(DynamicVolumes, ADamagedAreaOfAMemberDiskCostsAFewFailingReadsThroughTheVolume) {
    // Member disks with dead areas, read through the volumes as a whole:
    // each volume reads its members through their disks' maps, so a dead
    // area costs a few failing reads, not one per sector; a marked read (as
    // the writer reads) lists exactly the sectors no member gave back, and a
    // mirror takes what one plex lost from the other.
    constexpr std::int64_t kSectors = 6000;
    // A fake disk with one dead range. The member order matters: the provider is initialised from
    // the state, and the device gets the provider's address, so it has to be built last and
    // destroyed first. Moving or copying a Disk would leave the device pointing at the old
    // provider.
    struct Disk {
        std::shared_ptr<storage_test::FakeDiskState> state = std::make_shared<storage_test::FakeDiskState>();
        storage_test::FakeDiskProvider provider{state};
        std::shared_ptr<CDiskDevice> device;
        // The dead range excludes deadEnd, so the pair {0, 0} in the cases stands for a disk
        // without damage.
        explicit Disk(std::int64_t deadFrom, std::int64_t deadEnd) {
            state->sizeBytes = kSectors * 512;
            for (std::int64_t s = deadFrom; s < deadEnd; ++s) state->badSectors.insert(s);
            device = std::make_shared<CDiskDevice>(0, &provider);
        }
    };
    enum class Kind { kSpanned, kStriped, kMirror };
    enum class How { kPlain, kStrict, kMarked };
    // The fields lostFirst and lostEnd count for mirrors only. For the other kinds the loop below
    // works out the lost sectors from the disk's bad sectors, which is why the striped case has 0,
    // 0 there although it loses data.
    struct Case {
        const char* name;
        Kind kind;
        How how;
        std::int64_t dead1[2], dead2[2];  // dead sectors of the two member disks
        std::int64_t lostFirst, lostEnd;   // the volume sectors no member gives back
        std::size_t maxFailedReads;
    };
    // In the last case the dead ranges 1000 to 1999 and 1500 to 2499 overlap at 1500 to 1999, and
    // just those 500 sectors are lost; the rest of each range is on the other plex.
    const Case cases[] = {
        {"spanned, a marked read over 1,000 dead sectors", Kind::kSpanned, How::kMarked, {1000, 2000}, {0, 0}, 1000, 2000, 30},
        {"striped, a marked read over 1,000 dead sectors", Kind::kStriped, How::kMarked, {1000, 2000}, {0, 0}, 0, 0, 60},
        {"mirror, a strict read while one plex has 1,000 dead", Kind::kMirror, How::kStrict, {1000, 2000}, {0, 0}, 0, 0, 30},
        {"mirror, a plain read while one plex has 1,000 dead", Kind::kMirror, How::kPlain, {1000, 2000}, {0, 0}, 0, 0, 30},
        // Each 63-sector chunk is tried whole on both plexes first: 24 chunks here.
        {"mirror, both plexes dead in part", Kind::kMirror, How::kMarked, {1000, 2000}, {1500, 2500}, 1500, 2000, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Disk a(c.dead1[0], c.dead1[1]), b(c.dead2[0], c.dead2[1]);
        std::unique_ptr<IStorageDevice> volume;
        std::int64_t size = 4000;
        // The spanned volume puts sectors 0 to 2999 on the first disk and 3000 to 3999 on the
        // second. For the striped one, 4000 sectors need 16 rows, hence extents of 16 * 128 =
        // 2048.
        if (c.kind == Kind::kSpanned)
            volume = std::make_unique<CSpannedVolumeDevice>(kVolumeSpanned, Description(size),
                                                            MemberExtentList{Member(a.device, 0, 0, 3000), Member(b.device, 0, 3000, 1000, 1)});
        else if (c.kind == Kind::kStriped)
            volume = std::make_unique<CStripedVolumeDevice>(kVolumeStriped, Description(size),
                                                            MemberExtentList{Member(a.device, 0, 0, 2048), Member(b.device, 0, 0, 2048, 1)});
        else
            volume = std::make_unique<CMirrorVolumeDevice>(kVolumeMirror, Description(size),
                                                           CreateSimpleVolumeDevice(kVolumeSimple, Description(size), {Member(a.device, 0, 0, size)}),
                                                           CreateSimpleVolumeDevice(kVolumeSimple, Description(size), {Member(b.device, 0, 0, size, 1)}));
        // Where volume sector v lies: its disk and sector there.
        const auto place = [&](std::int64_t v) -> std::pair<storage_test::FakeDiskState*, std::int64_t> {
            // Works out the place independently of the device code, as a second opinion on its
            // mapping.
            if (c.kind == Kind::kSpanned) return v < 3000 ? std::pair{a.state.get(), v} : std::pair{b.state.get(), v - 3000};
            if (c.kind == Kind::kStriped) {
                // Volume sector 2100 is in row 8, column 0, 52 into the stripe: sector 1076 of the
                // first disk, which is dead. Sector 2200 is in column 1, at sector 1048 of the
                // second disk, and survives. The losses of a striped volume thus come in runs of
                // up to 128 sectors.
                const std::int64_t row = v / 256, column = (v / 128) % 2;
                return {column == 0 ? a.state.get() : b.state.get(), row * 128 + v % 128};
            }
            // Both plexes start at 0, so the sector number is the same on either. The content
            // check takes only that number, and a copy from the second disk passes as well.
            return {a.state.get(), v};
        };
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size) * 512, 0xEE);
        SectorSpans unread;
        const int ok = c.how == How::kStrict  ? volume->ReadSectorsStrict(buffer.data(), 0, size)
                       : c.how == How::kPlain ? volume->ReadSectors(buffer.data(), 0, size)
                                              : volume->ReadSectorsMarked(buffer.data(), 0, size, &unread, StepOverUse::kWanted);
        // Success is expected in all cases: a marked read reports losses through its span list
        // rather than its result, and the strict case has a mirror that can supply everything.
        EXPECT_EQ(ok, 1);
        // The failures of both disks are added up. Going sector by sector through a dead area
        // would cost about 1,000 of them, far above the limits in the table.
        EXPECT_LE(a.state->FailedReads() + b.state->FailedReads(), c.maxFailedReads);
        std::set<std::int64_t> expectLost, listed;
        for (std::int64_t v = 0; v < size; ++v) {
            const auto [disk, sector] = place(v);
            // A mirror sector is lost only where both plexes are dead, which a look at one disk
            // cannot tell, so the range from the case decides.
            const bool lost = c.kind == Kind::kMirror ? (v >= c.lostFirst && v < c.lostEnd) : disk->badSectors.count(sector) != 0;
            if (lost) {
                expectLost.insert(v);
                continue;
            }
            ASSERT_TRUE(storage_test::HoldsUnits(buffer.data() + v * 512, sector, 1)) << "volume sector " << v;
        }
        // Spans exclude their end. Spreading them into single sectors makes the comparison
        // independent of how the read splits or joins its spans.
        for (const SectorSpan& span : unread)
            for (std::int64_t v = span.first; v < span.end; ++v) listed.insert(v);
        // Plain and strict reads are not given the span list, so there is nothing to compare for
        // them.
        if (c.how == How::kMarked) {
            EXPECT_EQ(listed, expectLost);
        }
    }
}

TEST(DynamicVolumes, AStopOnTheVolumeReachesEveryMemberDisk) {
    // Two dying member disks of a spanned volume, whose damage their maps
    // already know: while a stop on the volume answers true, no read of
    // that damage reaches either medium; once it is gone, they are read.
    std::vector<std::shared_ptr<storage_test::FakeDiskState>> states;
    // The disks receive plain pointers to the providers. Holding these by unique_ptr keeps their
    // addresses fixed while the vector grows, and declaring them before the disks makes them
    // outlive the disks.
    std::vector<std::unique_ptr<storage_test::FakeDiskProvider>> providers;
    std::vector<std::shared_ptr<CDiskDevice>> disks;
    for (int i = 0; i < 2; ++i) {
        auto state = std::make_shared<storage_test::FakeDiskState>();
        state->sizeBytes = 4000 * 512;
        providers.push_back(std::make_unique<storage_test::FakeDiskProvider>(state));
        disks.push_back(std::make_shared<CDiskDevice>(0, providers.back().get()));
        for (std::int64_t s = 1000; s < 1200; ++s) state->badSectors.insert(s);
        states.push_back(state);
    }
    auto volume = CreateSpannedVolumeDevice(kVolumeSpanned, Description(6000),
                                            {Member(disks[0], 0, 0, 3000), Member(disks[1], 0, 3000, 3000)});
    ASSERT_TRUE(volume);
    std::vector<std::uint8_t> buffer(400 * 512);
    // These reads let the maps learn the damage. Volume sectors 900 and 3900 are both sector 900
    // of their disk, and 400 sectors from there span the dead range 1000 to 1199. Being plain
    // reads, they succeed in spite of it.
    for (const std::int64_t first : {900, 3900}) ASSERT_EQ(volume->ReadSectors(buffer.data(), first, 400), 1);
    const auto mediumReads = [&] {
        std::size_t n = 0;
        for (const auto& state : states) n += state->reads.size();
        return n;
    };
    {
        // The stop is set on the volume alone and lasts until the end of this block, so the
        // block's braces are part of the test.
        const DamageStopScope stop(volume.get(), [] { return true; });
        // Drops the reads logged while the maps were learning, so that the counts below start from
        // zero.
        for (auto& state : states) state->reads.clear();
        // Both starts fall on sector 1100 of their disk, inside the known damage. The strict read
        // must fail, even though no medium is asked.
        for (const std::int64_t first : {1100, 4100}) EXPECT_EQ(volume->ReadSectorsStrict(buffer.data(), first, 8), 0);
        EXPECT_EQ(mediumReads(), 0u);
    }
    for (const std::int64_t first : {1100, 4100}) EXPECT_EQ(volume->ReadSectorsStrict(buffer.data(), first, 8), 0);
    // The log was not cleared after the block, which is fine because nothing was added inside it.
    // Two reads mean one attempt on each disk.
    EXPECT_EQ(mediumReads(), 2u) << "without the stop each strict read tries its medium";
}

// A simple volume needs exactly one member, and it must be present. Spanned and striped volumes
// need at least one present member, and RAID-5 tolerates one missing.
TEST(DynamicVolumeFactories, MakeAVolumeOnlyWhenEnoughMembersArePresent) {
    auto disk = StampedMember(0, 100);
    // Lists the present members first and the missing ones, with null disks, after them. The same
    // disk can serve for all because the test does not read.
    const auto members = [&](int present, int missing) {
        MemberExtentList list;
        for (int i = 0; i < present + missing; ++i)
            list.push_back(Member(i < present ? disk : nullptr, 0, 0, 10, static_cast<std::uint32_t>(i)));
        return list;
    };
    // The RAID-5 case 0+1 has just one member missing but must still be refused: counting the
    // missing ones is not enough.
    const struct {
        const char* kind;
        int present, missing;
        bool made;
    } cases[] = {
        {"simple", 1, 0, true},  {"simple", 0, 1, false},  {"simple", 2, 0, false},
        {"spanned", 1, 1, true}, {"spanned", 0, 2, false}, {"striped", 1, 2, true},
        {"striped", 0, 2, false}, {"raid5", 3, 0, true},   {"raid5", 2, 1, true},
        {"raid5", 1, 2, false}, {"raid5", 0, 1, false},
    };
    for (const auto& c : cases) {
        const auto list = members(c.present, c.missing);
        const std::string kind = c.kind;
        std::unique_ptr<IDynamicDevice> device =
            kind == "simple"    ? CreateSimpleVolumeDevice(kVolumeSimple, Description(10), list)
            : kind == "spanned" ? CreateSpannedVolumeDevice(kVolumeSpanned, Description(10), list)
            : kind == "striped" ? CreateStripedVolumeDevice(kVolumeStriped, Description(10), list)
                                : CreateRaid5VolumeDevice(kVolumeRaid5, Description(10), list);
        EXPECT_EQ(device != nullptr, c.made) << c.kind << " " << c.present << "+" << c.missing;
    }
    // A mirror needs one usable plex. Given a null and a real one, the factory makes the volume
    // and counts the real plex only.
    EXPECT_FALSE(CreateMirrorVolumeDevice(kVolumeMirror, Description(10), nullptr, nullptr));
    auto one = CreateMirrorVolumeDevice(kVolumeMirror, Description(10), nullptr, SimplePlex(disk, 0));
    ASSERT_TRUE(one);
    // The cast is needed because the factory returns the interface, and GetPlexCount is called on
    // the mirror class.
    EXPECT_EQ(static_cast<CMirrorVolumeDevice&>(*one).GetPlexCount(), 1u);
}

// Starts from one member list and changes one thing at a time, so each comparison shows whether
// that property belongs to a volume's identity.
TEST(DynamicVolumes, TheSameVolumeIsKnownByKindAndExtents) {
    auto d0 = StampedMember(0, 100);
    auto d1 = StampedMember(1, 100);
    const MemberExtentList members = {Member(d0, 5, 0, 50, 0), Member(d1, 5, 50, 50, 1)};
    auto spanned = CreateSpannedVolumeDevice(kVolumeSpanned, Description(100), members);
    auto again = CreateSpannedVolumeDevice(kVolumeSpanned, Description(100), members);
    auto striped = CreateStripedVolumeDevice(kVolumeStriped, Description(100), members);
    MemberExtentList moved = members;
    // The length and volume offset stay the same; moving one extent by a single sector on its disk
    // is enough to make it another volume.
    moved[1].firstSector = 6;
    auto elsewhere = CreateSpannedVolumeDevice(kVolumeSpanned, Description(100), moved);
    MemberExtentList renumbered = members;
    renumbered[1].columnIndex = 7;
    auto columns = CreateSpannedVolumeDevice(kVolumeSpanned, Description(100), renumbered);
    EXPECT_TRUE(spanned->IsSameVolume(*again));
    EXPECT_TRUE(spanned->IsSameVolume(*columns)) << "the column index is not compared";
    // The extents are identical here, so only the kind can tell the two apart.
    EXPECT_FALSE(spanned->IsSameVolume(*striped));
    EXPECT_FALSE(spanned->IsSameVolume(*elsewhere));
}

}  // namespace
