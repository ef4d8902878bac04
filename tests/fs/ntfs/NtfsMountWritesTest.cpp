// An NTFS volume's disk that falls silent and comes back at its path after a
// mount marked the volume dirty (its $Volume record written again: the
// volume flags, the record's log sequence number and its update sequence
// number, copied at the end of both its sectors) is the disk, and read on;
// another byte of that record changed makes it another disk, which is not
// read. The disk has no serial: only what it read before tells it.
#include "fs/ntfs/NtfsFileSystem.h"
#include "tests/storage/PathDiskProvider.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kSector = 512;
constexpr std::size_t kRecord = 1024;

std::uint32_t U16(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t U32(const Bytes& b, std::size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

// The offset of the attribute of `type` in the record at `record`.
std::size_t AttributeAt(const Bytes& b, std::size_t record, std::uint32_t type) {
    for (std::size_t a = record + U16(b, record + 20); a + 8 < record + kRecord; a += U32(b, a + 4)) {
        if (U32(b, a) == type) return a;
        if (U32(b, a) == 0xFFFFFFFF || U32(b, a + 4) == 0) break;
    }
    return 0;
}

TEST(NtfsMountWrites, TheDiskBackAfterAMountMarkedItDirtyIsTheDiskAndNothingElseIs) {
    RegisterNtfsFileSystem();
    const qvtest::MadeImage& made =
        qvtest::Volume({16u << 20, {"mkntfs", "-F", "-q", "-f", "-s", "512", "-c", "4096", "-L", "CARD"}});
    if (!made.Ok()) GTEST_SKIP() << made.skipReason;
    const Bytes image = qvtest::ReadFileBytes(made.path);
    ASSERT_GT(image.size(), 1u << 20);
    const std::int64_t mft = static_cast<std::int64_t>(U32(image, 48)) * image[13];
    const std::size_t volume = static_cast<std::size_t>(mft) * kSector + 3 * kRecord;
    ASSERT_EQ(0, std::memcmp(&image[volume], "FILE", 4));
    const std::size_t information = AttributeAt(image, volume, 0x70);
    const std::size_t name = AttributeAt(image, volume, 0x60);
    ASSERT_NE(information, 0u);
    ASSERT_NE(name, 0u);

    using Change = std::function<void(Bytes&)>;
    // The record written again: a new log sequence number, and the update
    // sequence number one on, in the header and at both sectors' ends.
    const Change writtenAgain = [&](Bytes& b) {
        b[volume + 8] += 0x40;
        b[volume + 9] += 0x01;
        const std::size_t usa = volume + U16(b, volume + 4);
        const std::uint8_t usn = static_cast<std::uint8_t>(b[usa] + 1);
        for (const std::size_t at : {usa, volume + 510, volume + 1022}) b[at] = usn;
    };
    const Change dirty = [&](Bytes& b) {
        b[information + U16(b, information + 20) + 10] |= 0x01;
        writtenAgain(b);
    };
    struct Case {
        const char* name;
        Change change;
        bool theDisk;
    };
    const Case cases[] = {
        {"a mount marked it dirty", dirty, true},
        {"a mount marked it dirty and an unmount cleared it", [&](Bytes& b) { writtenAgain(b); writtenAgain(b); }, true},
        {"its label changed", [&](Bytes& b) {
             b[name + U16(b, name + 20)] ^= 0x01;
             writtenAgain(b);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storage_test::DiskAtPath disk(image);
        // The boot sector, and the MFT's first records, $Volume's in a read
        // of its own as the last.
        ASSERT_FALSE(disk.Read(0, 1).empty());
        ASSERT_FALSE(disk.Read(mft, 6).empty());
        ASSERT_FALSE(disk.Read(mft + 6, 2).empty());
        Bytes back = image;
        c.change(back);
        disk.FallSilentAndPut(back);
        const Bytes read = disk.Read(mft + 8, 8);
        EXPECT_EQ(disk.Met().otherDiskAtPath, !c.theDisk);
        if (!c.theDisk) {
            EXPECT_TRUE(read.empty());
            continue;
        }
        EXPECT_EQ(read.size(), 8 * kSector);
        if (read.size() != 8 * kSector) continue;
        EXPECT_EQ(0, std::memcmp(read.data(), &back[static_cast<std::size_t>(mft + 8) * kSector], read.size()));
    }
}

}  // namespace
