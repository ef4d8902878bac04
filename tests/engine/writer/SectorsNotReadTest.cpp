// Sectors of a file that were never read are said as not read, apart from
// sectors whose read failed: a device that refuses a request whole (it went
// away, or holds no medium any more) tried none of its sectors, whatever it
// has said so far of whether it still answers.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/writer/CRecoveredFileWriter.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using namespace writer_test;

// A disk image whose requests touching sectors [from, to) are refused whole,
// as a device refuses them once it is gone, before anything said it stopped
// answering.
class RefusingDevice : public CMemoryStorageDevice {
public:
    RefusingDevice(std::vector<std::uint8_t> bytes, std::int64_t from, std::int64_t to)
        : CMemoryStorageDevice(std::move(bytes)), from_(from), to_(to) {}
    int ReadSectorsMarked(void* buffer, std::int64_t first, std::int64_t count, SectorSpans* unread,
                          StepOverUse use) override {
        if (first < to_ && first + count > from_) {
            if (unread) unread->clear();
            refused += count;
            refusedSpans.push_back({first, first + count});
            return 0;
        }
        return CMemoryStorageDevice::ReadSectorsMarked(buffer, first, count, unread, use);
    }
    std::int64_t refused = 0;  // sectors of the requests refused
    SectorSpans refusedSpans;

private:
    std::int64_t from_, to_;
};

TEST(SectorsNotRead, ARequestTheDeviceRefusedWholeIsNotReadNotUnreadable) {
    constexpr std::int64_t kFirst = 100, kSectors = 4096;
    struct Case {
        const char* name;
        std::int64_t from, to;  // refused, in the file's sectors
    };
    const Case cases[] = {
        {"its last sectors, the device gone", kSectors - 57, kSectors},
        {"sectors in its middle, the device gone a while", 1000, 1300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefusingDevice device(storage_test::StampedBytes(8192), kFirst + c.from, kFirst + c.to);
        auto f = FakeFile::Make("f", kSectors * 512);
        f->runs = {{kFirst, kSectors}};
        TreeMaker t("NTFS", 0, 1);
        CFileNode* node = nullptr;
        t.Add(t.root(), f, kChecked, &node);
        RecordingCallback cb;
        qvtest::TempDir dir;
        CRecoveredFileWriter w(&cb, &device);
        ASSERT_EQ(w.RecoverFile(node, (dir.path() / "out").string()), kRecoverDone);
        ASSERT_GT(device.refused, 0);
        const CRecoveredFileWriter::FileDamage damage = w.LastFileDamage();
        EXPECT_EQ(damage.unreadableSectors, 0) << "sectors never tried counted as unreadable";
        EXPECT_EQ(damage.notReadSectors, device.refused);
        // The window and the tool hear the same.
        ASSERT_EQ(cb.damaged.size(), 1u);
        EXPECT_EQ(cb.damaged[0].unreadableSectors, 0);
        EXPECT_EQ(cb.damaged[0].notReadSectors, device.refused);
        // What read is kept, byte for byte, around the zeros.
        const std::vector<std::uint8_t> written = ReadAll(dir.path() / "out");
        ASSERT_EQ(written.size(), static_cast<std::size_t>(kSectors * 512));
        const std::vector<std::uint8_t> zeros(512, 0);
        for (std::int64_t i = 0; i < kSectors; ++i) {
            const std::uint8_t* at = written.data() + i * 512;
            const bool wasRefused = std::any_of(device.refusedSpans.begin(), device.refusedSpans.end(),
                                                [&](const SectorSpan& r) { return kFirst + i >= r.first && kFirst + i < r.end; });
            if (wasRefused)
                ASSERT_TRUE(std::equal(zeros.begin(), zeros.end(), at)) << "sector " << i;
            else
                ASSERT_TRUE(storage_test::HoldsUnits(at, kFirst + i, 1)) << "sector " << i;
        }
    }
}

}  // namespace
