// Disk images served as disks through QUARVELTON_DISK_IMAGES: reads through
// the disk, a partition window on it and the 512-byte view of a 4096-byte
// disk return exactly the sectors asked for.
#include "storage/CBasicPartitionDevice.h"
#include "storage/CDiskDevice.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/storage/StampedImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using storage_test::HoldsUnits;

constexpr std::int64_t kSectors512 = 9000;   // past the 8192-sector bounce buffer
constexpr std::int64_t kSectors4096 = 1100;  // past the 1024-sector bounce buffer

class DiskImageRead : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.path().empty());
        qvtest::WriteFileBytes(m_dir.path() / "a.img", storage_test::StampedBytes(kSectors512));
        qvtest::WriteFileBytes(m_dir.path() / "b.img", storage_test::StampedBytes(kSectors4096 * 8));
        m_env.emplace(platform::kDiskImagesVariable,
                      (m_dir.path() / "a.img").string() + ":" + (m_dir.path() / "b.img").string() + "@4096");
    }

    qvtest::TempDir m_dir;
    std::optional<qvtest::ScopedEnv> m_env;
};

struct ReadCase {
    std::int64_t first, count;
    int ok;
    std::int64_t dataSectors;  // sectors that carry data; the rest must be zeros
};

// Reads every case through `dev` and checks the 512-byte units delivered;
// `unitBase` is the unit of the device's sector 0.
void CheckReads(IStorageDevice& dev, const std::vector<ReadCase>& cases, std::int64_t unitBase) {
    const std::int64_t ss = dev.GetSectorSize();
    const std::int64_t units = ss / 512;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sectors " << c.first << "+" << c.count);
        std::vector<std::uint8_t> buf(std::max<std::int64_t>(c.count, 1) * ss, 0xEE);
        ASSERT_EQ(dev.ReadSectors(buf.data(), c.first, c.count), c.ok);
        if (!c.ok) continue;
        EXPECT_TRUE(HoldsUnits(buf.data(), unitBase + c.first * units, c.dataSectors * units));
        EXPECT_TRUE(std::all_of(buf.begin() + c.dataSectors * ss, buf.begin() + c.count * ss,
                                [](std::uint8_t b) { return b == 0; }));
    }
}

TEST_F(DiskImageRead, DisksServeTheirSectorsAcrossTheBounceBufferBoundaryAndTheEnd) {
    struct Disk {
        int index;
        std::uint32_t sectorSize;
        std::int64_t sectors;
    };
    for (const Disk d : {Disk{0, 512, kSectors512}, Disk{1, 4096, kSectors4096}}) {
        SCOPED_TRACE(d.sectorSize);
        CDiskDevice disk(d.index);
        ASSERT_TRUE(disk.IsOpen());
        EXPECT_EQ(disk.GetSectorSize(), d.sectorSize);
        EXPECT_EQ(disk.GetSectorCount(), d.sectors);
        const std::int64_t bounce = CDiskDevice::kBounceBufferBytes / d.sectorSize;
        const std::int64_t n = d.sectors;
        CheckReads(disk,
                   {{0, 1, 1, 1},
                    {3, 17, 1, 17},
                    {0, bounce, 1, bounce},            // exactly fills the bounce buffer
                    {1, bounce + 1, 1, bounce + 1},    // one more: straight into the caller's buffer
                    {n - bounce, bounce, 1, bounce},   // ends at the last sector
                    {n - 1, 1, 1, 1},
                    {n - 3, 5, 1, 3},                  // runs past the end: zeros after it
                    {n, 1, 0, 0},
                    {-1, 2, 0, 0},
                    {7, 0, 1, 0}},
                   0);
        EXPECT_TRUE(disk.GetBadRanges().empty());
    }
    EXPECT_FALSE(CDiskDevice(2).IsOpen());
}

TEST_F(DiskImageRead, PartitionWindowReadsItsOwnSectorsAndZeroFillsPastItsEnd) {
    CDiskDevice disk(0);
    ASSERT_TRUE(disk.IsOpen());
    const std::int64_t start = 100, size = 8500;
    CBasicPartitionDevice part(&disk, start, size);
    EXPECT_EQ(part.GetSectorSize(), 512u);
    EXPECT_EQ(part.GetSectorCount(), size);
    CheckReads(part,
               {{0, 1, 1, 1},
                {0, 8192, 1, 8192},
                {1, 8193, 1, 8193},
                {size - 1, 1, 1, 1},
                {size - 4, 10, 1, 4},  // starts inside, ends past the end
                {size, 1, 0, 0},
                {-1, 1, 0, 0},
                {0, size + 1, 0, 0}},
               start);
}

TEST_F(DiskImageRead, APartitionReachingPastTheImagesEndSaysWhereItsDataEnds) {
    // A partition table that claims more than the image holds (an image
    // copied only in part): the sectors past the image are not on the disk.
    CDiskDevice disk(0);
    ASSERT_TRUE(disk.IsOpen());
    struct Case {
        std::int64_t start, size, readable;
    };
    const Case cases[] = {{100, 8500, 8500}, {100, 20000, kSectors512 - 100}, {kSectors512 + 5, 10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "+" << c.size);
        CBasicPartitionDevice part(&disk, c.start, c.size);
        EXPECT_EQ(part.GetSectorCount(), c.size);
        EXPECT_EQ(part.GetReadableSectorCount(), c.readable);
    }
    // The strict read of a partition never runs past its end.
    CBasicPartitionDevice part(&disk, 100, 50);
    std::vector<std::uint8_t> buffer(60 * 512);
    EXPECT_EQ(part.ReadSectorsStrict(buffer.data(), 40, 10), 1);
    EXPECT_TRUE(HoldsUnits(buffer.data(), 140, 10));
    EXPECT_EQ(part.ReadSectorsStrict(buffer.data(), 45, 10), 0);
    EXPECT_EQ(part.ReadSectorsStrict(buffer.data(), 50, 1), 0);
}

TEST_F(DiskImageRead, The512ByteViewOfA4096ByteDiskReadsEveryUnit) {
    CDiskDevice disk(1);
    ASSERT_TRUE(disk.IsOpen());
    IStorageDevice* view = disk.Get512ByteSectorView();
    ASSERT_NE(view, &disk);
    EXPECT_EQ(view->GetSectorSize(), 512u);
    const std::int64_t n = kSectors4096 * 8;
    EXPECT_EQ(view->GetSectorCount(), n);
    CheckReads(*view, {{0, 8, 1, 8}, {5, 6, 1, 6}, {1023, 2, 1, 2}, {n - 9, 9, 1, 9}, {n - 1, 2, 0, 0}, {n, 1, 0, 0}},
               0);
    // And a partition of the view, as a volume reader would see it.
    CBasicPartitionDevice part(view, 12, 4000);
    CheckReads(part, {{0, 3, 1, 3}, {3990, 20, 1, 10}}, 12);
}

// Only regular files and block devices are disks. Anything else is refused
// with a reason, and at once: opening a FIFO for reading would otherwise wait
// for a writer that never comes.
TEST(DiskImageOpen, WhatIsNoDiskIsRefusedWithoutWaiting) {
    qvtest::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const auto fifo = dir.path() / "pipe.img";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = dir.path() / "folder.img";
    std::filesystem::create_directory(folder);
    const auto image = dir.path() / "disk.img";
    qvtest::WriteFileBytes(image, storage_test::StampedBytes(16));
    struct Case {
        std::filesystem::path path;
        int error;  // 0: opens as a disk
    };
    const std::vector<Case> cases = {
        {fifo, ENOTBLK}, {folder, EISDIR}, {"/dev/null", ENOTBLK}, {dir.path() / "missing.img", ENOENT}, {image, 0}};
    std::string list;
    for (const auto& c : cases) list += (list.empty() ? "" : ":") + c.path.string();
    qvtest::ScopedEnv env(platform::kDiskImagesVariable, list);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].path.string());
        auto opened = std::async(std::launch::async, [i] {
            CDiskDevice disk(static_cast<int>(i));
            return std::make_pair(disk.IsOpen(), disk.GetOpenError());
        });
        if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the waiting open() go before failing, or the test never ends.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            opened.wait();
            if (writer >= 0) ::close(writer);
            ADD_FAILURE() << "the open waited";
            continue;
        }
        const auto [isOpen, error] = opened.get();
        EXPECT_EQ(isOpen, cases[i].error == 0);
        EXPECT_EQ(error, cases[i].error);
    }
}

}  // namespace
