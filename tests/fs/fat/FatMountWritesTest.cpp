// A FAT or exFAT volume's disk that falls silent and comes back at its path
// with what a desktop's mount wrote meanwhile (the boot sector's state byte,
// the flags of entry 1 in each FAT, FAT32's FSInfo counts, exFAT's volume
// flags and percent in use) is the disk, and read on; any other byte of
// those sectors changed makes it another disk, which is not read. The disk
// has no serial: only what it read before tells it.
#include "fs/fat/FatFileSystems.h"
#include "tests/storage/PathDiskProvider.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kSector = 512;

// Multi-byte fields on a FAT or exFAT volume are little-endian. The result is 32 bits wide so that
// U32 can shift the upper half by 16 without leaving unsigned arithmetic.
std::uint32_t U16(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t U32(const Bytes& b, std::size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Where a quick scan reads: the boot region, the start of each FAT, the root
// folder; and the first data sector, read after the silence.
struct Places {
    // A count of sectors from sector 0, where the other members are first sectors.
    std::int64_t bootRegion = 1;
    std::int64_t fats[2] = {0, 0};
    std::int64_t root = 0;
    // Stays -1 for the other kinds, so a change that uses it may only go with a FAT32 case: cast
    // to an index, -1 would point far outside the image.
    std::int64_t fsInfo = -1;  // FAT32
    std::int64_t data = 0;
};

enum class Kind { kFat12, kFat16, kFat32, kExFat };

// Works out the places from the boot sector's own fields, in units of 512-byte sectors and, for
// FAT, with two FAT copies taken as given.
Places PlacesOf(Kind kind, const Bytes& b) {
    Places p;
    if (kind == Kind::kExFat) {
        // The main and the backup boot region, 12 sectors each.
        p.bootRegion = 24;
        // One FAT offset fills both places, so the test reads the same sectors twice for exFAT.
        p.fats[0] = p.fats[1] = U32(b, 80);
        const std::int64_t heap = U32(b, 88);
        // Cluster numbers start at 2 and byte 109 holds a shift, not a count: root cluster 5 with
        // shift 3 lies (5 - 2) << 3 = 24 sectors into the heap.
        p.root = heap + ((std::int64_t{U32(b, 96)} - 2) << b[109]);
        p.data = heap;
        return p;
    }
    const std::int64_t reserved = U16(b, 14);
    // FAT32 keeps its FAT size in the 32-bit field at 36; the 16-bit field at 22 is zero there.
    const std::int64_t fatSize = kind == Kind::kFat32 ? U32(b, 36) : U16(b, 22);
    p.bootRegion = reserved;
    p.fats[0] = reserved;
    p.fats[1] = reserved + fatSize;
    if (kind == Kind::kFat32) {
        p.fsInfo = U16(b, 48);
        p.data = reserved + 2 * fatSize;
        // The FAT32 root is an ordinary cluster chain; when it starts at cluster 2, root and data
        // are the same sector.
        p.root = p.data + (std::int64_t{U32(b, 44)} - 2) * b[13];
    } else {
        p.root = reserved + 2 * fatSize;
        // The fixed root folder has 32 bytes per entry: 512 entries take 512 * 32 / 512 = 32
        // sectors, and the data follows.
        p.data = p.root + U16(b, 17) * 32 / static_cast<std::int64_t>(kSector);
    }
    return p;
}

const qvtest::MadeImage& VolumeOf(Kind kind) {
    switch (kind) {
    case Kind::kFat12: return qvtest::Volume({2u << 20, {"mkfs.fat", "-F", "12", "-n", "CARD"}});
    case Kind::kFat16: return qvtest::Volume({16u << 20, {"mkfs.fat", "-F", "16", "-n", "CARD"}});
    case Kind::kFat32: return qvtest::Volume({40u << 20, {"mkfs.fat", "-F", "32", "-s", "1", "-n", "CARD"}});
    case Kind::kExFat: return qvtest::Volume({8u << 20, {"mkfs.exfat", "-L", "CARD"}});
    }
    // Reached only by a value outside the enum, as the switch names each kind.
    return qvtest::Volume({});
}

using Change = std::function<void(Bytes&, const Places&)>;

TEST(FatMountWrites, TheDiskBackWithWhatAMountWroteIsTheDiskAndNothingElseIs) {
    RegisterFatFileSystems();
    struct Case {
        const char* name;
        Kind kind;
        std::vector<Change> silences;  // what changed in each, one after the other
        bool theDisk;
    };
    // Serves FAT12 too, whose boot sector has the same layout; in FAT32 the longer parameter block
    // moves this byte to 65.
    const Change fat16State = [](Bytes& b, const Places&) { b[37] |= 0x01; };
    const Change fat32State = [](Bytes& b, const Places&) { b[65] |= 0x01; };
    const Change fat32StateCleared = [](Bytes& b, const Places&) { b[65] &= 0xFE; };
    // Entry 1 is bytes 2 and 3 of a FAT16 table. The mask clears its two top bits, 15 and 14:
    // 0xFFFF becomes 0x3FFF.
    const Change fat16Entry1 = [](Bytes& b, const Places& p) {
        for (const std::int64_t fat : p.fats) b[static_cast<std::size_t>(fat) * kSector + 3] &= 0x3F;
    };
    // Entry 1 is bytes 4 to 7 of a FAT32 table. The mask clears bits 27 and 26 and keeps the four
    // reserved bits above them: a top byte of 0x0F becomes 0x03.
    const Change fat32Entry1 = [](Bytes& b, const Places& p) {
        for (const std::int64_t fat : p.fats) b[static_cast<std::size_t>(fat) * kSector + 7] &= 0xF3;
    };
    // Takes `used` clusters off the free count at 488 and moves the next-free hint at 492 on by as
    // many. `used` is captured by value because the returned function outlives this call.
    const auto fsInfoCounts = [](std::uint32_t used) {
        return Change([used](Bytes& b, const Places& p) {
            const std::size_t at = static_cast<std::size_t>(p.fsInfo) * kSector;
            PutU32(b, at + 488, U32(b, at + 488) - used);
            PutU32(b, at + 492, U32(b, at + 492) + used);
        });
    };
    const Change desktopMount = [&](Bytes& b, const Places& p) {
        fat32State(b, p);
        fsInfoCounts(7)(b, p);
    };
    // The exFAT boot checksum leaves out these bytes, so the checksum sector needs no change to
    // match.
    const Change exFatMount = [](Bytes& b, const Places&) {
        b[106] |= 0x02;
        b[112] = 37;
    };
    const Case cases[] = {
        {"FAT12: the boot sector's state byte", Kind::kFat12, {fat16State}, true},
        {"FAT16: the boot sector's state byte", Kind::kFat16, {fat16State}, true},
        {"FAT16: entry 1's flags in both FATs", Kind::kFat16, {fat16Entry1}, true},
        {"FAT32: the boot sector's state byte", Kind::kFat32, {fat32State}, true},
        {"FAT32: entry 1's flags in both FATs", Kind::kFat32, {fat32Entry1}, true},
        {"FAT32: a desktop's mount (the state byte and the FSInfo counts)", Kind::kFat32, {desktopMount}, true},
        {"FAT32: mounted, then unmounted, across two silences", Kind::kFat32,
         {desktopMount, [&](Bytes& b, const Places& p) {
              // Works on the image the first silence left, so the free count ends 7 + 3 = 10 below
              // its starting value.
              fat32StateCleared(b, p);
              fsInfoCounts(3)(b, p);
          }},
         true},
        {"exFAT: the volume flags and the percent in use", Kind::kExFat, {exFatMount}, true},
        // Beside those bytes, nothing.
        {"FAT16: the boot signature after the state byte", Kind::kFat16, {[](Bytes& b, const Places&) { b[38] ^= 1; }},
         false},
        {"FAT16: entry 1's end mark", Kind::kFat16,
         {[](Bytes& b, const Places& p) { b[static_cast<std::size_t>(p.fats[0]) * kSector + 2] ^= 1; }}, false},
        {"FAT32: a byte of FSInfo beside its counts", Kind::kFat32,
         {[](Bytes& b, const Places& p) { b[static_cast<std::size_t>(p.fsInfo) * kSector + 496] ^= 1; }}, false},
        {"exFAT: the volume serial", Kind::kExFat, {[](Bytes& b, const Places&) { b[100] ^= 1; }}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qvtest::MadeImage& made = VolumeOf(c.kind);
        if (!made.Ok()) GTEST_SKIP() << made.skipReason;
        // A copy in memory: the changes below stay out of the volume file, which other cases use
        // again.
        Bytes bytes = qvtest::ReadFileBytes(made.path);
        ASSERT_GT(bytes.size(), 1u << 20);
        const Places p = PlacesOf(c.kind, bytes);
        storage_test::DiskAtPath disk(bytes);
        // What a quick scan reads, each in a read of its own.
        for (const std::int64_t first : {std::int64_t{0}, p.fats[0], p.fats[1], p.root}) {
            // The read at 0 takes the whole boot region, which brings in FSInfo on FAT32. A
            // changed sector has to be among these reads, since they are what the returned disk is
            // compared with.
            const std::int64_t count = first == 0 ? p.bootRegion : 8;
            ASSERT_EQ(disk.Read(first, count).size(), static_cast<std::size_t>(count) * kSector) << first;
        }
        std::int64_t next = p.data;
        for (const Change& change : c.silences) {
            // Changes add up in `bytes`, which is both what the disk comes back with and what the
            // read is checked against.
            change(bytes, p);
            disk.FallSilentAndPut(bytes);
            const Bytes read = disk.Read(next, 8);
            const ReadDamage met = disk.Met();
            EXPECT_EQ(met.otherDiskAtPath, !c.theDisk);
            if (!c.theDisk) {
                EXPECT_TRUE(read.empty());
                // Single-sector reads are allowed, as looking at known sectors needs them; the
                // 8-sector request passed on whole would show as 4096 bytes.
                for (const storage_test::FakeDiskState::Read& r : disk.Now().reads) EXPECT_EQ(r.bytes, kSector);
                break;
            }
            EXPECT_EQ(read.size(), 8 * kSector);
            // EXPECT_EQ does not stop the test, so this keeps the comparison from running on a
            // short read; the next case still runs.
            if (read.size() != 8 * kSector) break;
            EXPECT_EQ(0, std::memcmp(read.data(), &bytes[static_cast<std::size_t>(next) * kSector], read.size()));
            // The next silence is then met by a request for other sectors than the ones just read.
            next += 8;
        }
    }
}

}  // namespace
