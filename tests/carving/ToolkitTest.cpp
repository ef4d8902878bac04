#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "carving/analysers/document/FilePDFAnalyser.h"
#include "carving/analysers/document/FileRTFAnalyser.h"
#include "carving/toolkit/BoundedWalkDevice.h"
#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/HeaderTests.h"
#include "carving/toolkit/SectorWindow.h"
#include "carving/toolkit/TextEndMarker.h"
#include "carving/toolkit/StopCheckedDevice.h"
#include "engine/ScanSettings.h"
#include "engine/search/ScanContext.h"
#include "engine/search/CRawFileInfo.h"
#include "storage/CMemoryStorageDevice.h"

namespace {

// Every sector's first 8 bytes hold its sector number.
CMemoryStorageDevice NumberedDevice(std::int64_t sectors, std::uint32_t sectorSize = 512) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(sectors) * sectorSize, 0);
    for (std::int64_t s = 0; s < sectors; ++s) std::memcpy(&bytes[static_cast<std::size_t>(s) * sectorSize], &s, 8);
    return CMemoryStorageDevice(std::move(bytes), sectorSize);
}

std::int64_t SectorNumberAt(SectorView v) {
    std::int64_t n = -1;
    if (v.size() >= 8) std::memcpy(&n, v.data(), 8);
    return n;
}

// A device (numbered, or of given bytes) whose chosen sectors do not read: plain reads give
// zeros there, strict reads fail.
class FailingDevice final : public IStorageDevice {
public:
    FailingDevice(std::int64_t sectors, std::set<std::int64_t> bad) : inner_(NumberedDevice(sectors)), bad_(std::move(bad)) {}
    FailingDevice(std::vector<std::uint8_t> bytes, std::set<std::int64_t> bad)
        : inner_(std::move(bytes)), bad_(std::move(bad)) {}
    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        if (!inner_.ReadSectors(buffer, first, count)) return 0;
        for (std::int64_t s = first; s < first + count; ++s)
            if (bad_.count(s)) std::memset(static_cast<std::uint8_t*>(buffer) + (s - first) * 512, 0, 512);
        return 1;
    }
    int ReadSectorsStrict(void* buffer, std::int64_t first, std::int64_t count) override {
        const auto it = bad_.lower_bound(first);
        return it != bad_.end() && *it < first + count ? 0 : inner_.ReadSectors(buffer, first, count);
    }
    std::int64_t GetSectorCount() override { return inner_.GetSectorCount(); }
    std::uint32_t GetSectorSize() override { return 512; }
    int Open() override { return 1; }
    int Close() override { return 1; }

private:
    CMemoryStorageDevice inner_;
    std::set<std::int64_t> bad_;
};

}  // namespace

TEST(BoundedWalkDevice, AWalkPassesAShortUnreadableAreaAndEndsWhereALongOneStarts) {
    // Three sectors that do not read at 300, one at 1505, a long area at
    // 4000 (2,500 sectors, more than 1 MiB) and the last ten sectors.
    std::set<std::int64_t> bad = {300, 301, 302, 1505};
    for (std::int64_t s = 4000; s < 6500; ++s) bad.insert(s);
    for (std::int64_t s = 7990; s < 8000; ++s) bad.insert(s);
    struct Case {
        const char* name;
        std::int64_t first, count;  // one read of the walk from sector 10
        int ok;
        std::int64_t end;  // the sector count the walk sees after it
        std::optional<std::int64_t> damageEnd;
        SectorSpans passed;  // and listed unread by the read
    } cases[] = {
        {"before the damage", 10, 200, 1, 8000, std::nullopt, {}},
        {"a short area inside the read is passed", 10, 400, 1, 8000, std::nullopt, {{300, 303}}},
        {"a lone sector at the read's end is passed", 1400, 106, 1, 8000, std::nullopt, {{1505, 1506}}},
        {"a long area ends the walk where it starts", 3900, 200, 1, 4000, 4000, {}},
        {"a read that starts in a long area", 4100, 10, 0, 4100, 4100, {}},
        {"an area that reaches the device's end", 7900, 100, 1, 7990, 7990, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailingDevice device(8000, bad);
        CarveSession session;
        BoundedWalkDevice walk(&device, 10, std::nullopt, session);
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.count) * 512, 0xEE);
        SectorSpans unread;
        EXPECT_EQ(walk.ReadSectorsMarked(buffer.data(), c.first, c.count, &unread), c.ok);
        EXPECT_EQ(walk.GetSectorCount(), c.end);
        EXPECT_EQ(walk.DamageEnd(), c.damageEnd);
        EXPECT_EQ(walk.Passed(), c.passed);
        EXPECT_FALSE(walk.BudgetCut());
        if (!c.ok) continue;
        // What read is handed over; what did not is zeros and listed.
        SectorSpans expected = c.passed;
        if (c.damageEnd) AddUnreadSpan(&expected, {*c.damageEnd, c.first + c.count});
        EXPECT_EQ(unread, expected);
        for (std::int64_t i = 0; i < c.count; ++i) {
            const SectorView at = SectorView(buffer).subspan(static_cast<std::size_t>(i) * 512, 512);
            const bool listed = std::any_of(expected.begin(), expected.end(), [&](const SectorSpan& span) {
                return c.first + i >= span.first && c.first + i < span.end;
            });
            if (listed) {
                EXPECT_TRUE(std::all_of(at.begin(), at.end(), [](std::uint8_t b) { return b == 0; })) << c.first + i;
            } else {
                EXPECT_EQ(SectorNumberAt(at), c.first + i);
            }
        }
        // Past the end a long area set, nothing is read.
        if (c.damageEnd) {
            EXPECT_EQ(walk.ReadSectors(buffer.data(), *c.damageEnd, 1), 0);
        }
    }
}

TEST(SectorWindow, LoadsBlocksAtTheirEdgesOnce) {
    CMemoryStorageDevice device = NumberedDevice(1000);
    SectorWindow window(&device, 10);
    struct Case {
        std::uint64_t offset;
        std::int64_t sector;       // the sector number the view starts in
        std::size_t available;     // bytes of the view
        std::int64_t readsAfter;   // device reads so far
    } cases[] = {
        {0, 10, 129 * 512, 1},
        {65535, 10 + 127, 513, 1},          // the last byte of the block: same load
        {65536 - 512, 10 + 127, 2 * 512, 1},  // its last sector has the next block's first behind it
        {65536, 10 + 128, 129 * 512, 2},
        {0, 10, 129 * 512, 3},
    };
    for (const Case& c : cases) {
        const SectorView v = window.GetSector(c.offset);
        ASSERT_EQ(v.size(), c.available) << c.offset;
        const std::uint64_t back = c.offset % 512;
        EXPECT_EQ(SectorNumberAt(SectorView(v.data() - back, v.size() + back)), c.sector) << c.offset;
        EXPECT_EQ(device.ReadCalls(), c.readsAfter) << c.offset;
    }
}

TEST(SectorWindow, AWalkThatStandsStillIsAnsweredAsAFailedRead) {
    // A walk whose step is 0 asks for the same bytes for ever: after the
    // asks a walk may repeat, it gets nothing and ends. Moving on answers
    // again, and asks that alternate never count as standing still.
    CMemoryStorageDevice device = NumberedDevice(200);
    SectorWindow window(&device, 0);
    for (int i = 0; i <= SectorWindow::kMostRepeats; ++i) ASSERT_FALSE(window.GetSector(700).empty()) << i;
    EXPECT_TRUE(window.GetSector(700).empty());
    EXPECT_TRUE(window.GetSector(700).empty());
    EXPECT_FALSE(window.GetSector(701).empty());
    for (int i = 0; i < 2 * SectorWindow::kMostRepeats; ++i) ASSERT_FALSE(window.GetSector(700 + i % 2).empty()) << i;
}

TEST(SectorWindow, AWalkThatGoesBackAndForthOverWhatItLoadedEnds) {
    // Two places that point at each other (a chain whose next link is the
    // one before) inside one block: nothing new is loaded, so the walk ends
    // once it has stepped back many times the bytes it loaded, and stays
    // ended. Walks that step back now and then, or ask once for every byte
    // of the device, or ask twice for each, are never cut.
    CMemoryStorageDevice device = NumberedDevice(200);
    struct Case {
        const char* name;
        std::uint64_t places[2];
    } cases[] = {{"far apart", {700, 9700}}, {"side by side", {700, 701}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectorWindow window(&device, 0);
        std::uint64_t asks = 0;
        while (!window.GetSector(c.places[asks % 2]).empty()) ASSERT_LT(++asks, 4'000'000u);
        EXPECT_GT(asks, 100u);
        EXPECT_TRUE(window.GetSector(100 * 512).empty()) << "the walk stays ended";
    }

    SectorWindow forward(&device, 0), twice(&device, 0), backOften(&device, 0);
    for (std::uint64_t at = 0; at < 200 * 512; ++at) {
        ASSERT_FALSE(forward.GetSector(at).empty()) << at;
        ASSERT_FALSE(twice.GetSector(at).empty()) << at;
        ASSERT_FALSE(twice.GetSector(at).empty()) << at;
    }
    for (std::uint64_t s = 1; s < 200; ++s) {
        ASSERT_FALSE(backOften.GetSector(s * 512).empty()) << s;
        ASSERT_FALSE(backOften.GetSector(s * 512 - 300).empty()) << s;
    }
}

TEST(SectorWindow, ReadsAreBoundedAtTheDeviceEndAndBeforeTheStart) {
    CMemoryStorageDevice device = NumberedDevice(200);
    SectorWindow window(&device, 100);  // 100 sectors from the start to the end
    SectorView v = window.GetSector(0);
    EXPECT_EQ(v.size(), 100u * 512);
    EXPECT_EQ(SectorNumberAt(v.subspan(99 * 512)), 199);
    EXPECT_TRUE(window.GetSector(100 * 512).empty());            // inside the block, past the end
    EXPECT_TRUE(window.GetSector(65536).empty());                // a block past the end
    EXPECT_TRUE(window.GetSector(static_cast<std::uint64_t>(-512)).empty());  // a step back before the start
    SectorWindow negative(&device, -1);
    EXPECT_TRUE(negative.GetSector(0).empty());
}

TEST(SectorWindow, LargeSectorsGetSmallerBlocks) {
    struct Case {
        std::uint32_t sectorSize;
        std::int64_t blockSectors;
    } cases[] = {{512, 128}, {4096, 128}, {8192, 63}, {65536, 7}};
    for (const Case& c : cases) {
        CMemoryStorageDevice device = NumberedDevice(300, c.sectorSize);
        SectorWindow window(&device, 0);
        EXPECT_EQ(window.BlockSectors(), c.blockSectors) << c.sectorSize;
        const std::uint64_t blockBytes = static_cast<std::uint64_t>(c.blockSectors) * c.sectorSize;
        const SectorView v = window.GetSector(blockBytes);
        ASSERT_FALSE(v.empty());
        EXPECT_EQ(SectorNumberAt(v), c.blockSectors) << c.sectorSize;
        EXPECT_LE(static_cast<std::size_t>(c.blockSectors + 1) * c.sectorSize, SectorWindow::kBufferBytes);
    }
}

TEST(SectorWindow, StopsWhenTheScanIsStoppedThroughTheStopCheckedDevice) {
    CMemoryStorageDevice device = NumberedDevice(10);
    ScanContext context;
    StopCheckedDevice checked(&device, context);
    EXPECT_EQ(checked.GetSectorCount(), 10);
    EXPECT_EQ(checked.GetSectorSize(), 512u);
    SectorWindow window(&checked, 0);
    context.stop->RequestStop();
    EXPECT_TRUE(window.GetSector(0).empty());
    // Another scan's flag is not this one's.
    ScanContext next;
    checked.SetContext(next);
    EXPECT_FALSE(window.GetSector(0).empty());
}

TEST(Toolkit, ByteTests) {
    const std::uint8_t data[] = {1, 2, 3, 4, 5};
    const std::uint8_t pattern[] = {3, 4};
    const std::uint8_t longer[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(FindBytes(data, 5, pattern), 2u);
    EXPECT_EQ(FindBytes(data, 3, pattern), std::nullopt);  // the pattern would cross the length
    EXPECT_EQ(FindBytes(data, 99, pattern), 2u);           // the length is bounded by the view
    EXPECT_EQ(FindBytes(data, 5, longer), std::nullopt);
    EXPECT_EQ(FindBytes(data, 0, pattern), std::nullopt);
    EXPECT_EQ(FindBytes(SectorView(), 5, pattern), std::nullopt);
    EXPECT_EQ(FindBytes(data, 5, SectorView()), std::nullopt);

    std::uint32_t value = 99;
    const std::uint8_t s257[] = {0, 0, 2, 1};
    const std::uint8_t bad[] = {0, 0, 0x80, 0};
    EXPECT_EQ(ReadSynchsafeInt(s257, &value), 1);
    EXPECT_EQ(value, 257u);
    EXPECT_EQ(ReadSynchsafeInt(bad, &value), 0);
    EXPECT_EQ(value, 257u);

    struct Case {
        std::uint8_t header[10];
        int gzip;
    } cases[] = {
        {{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3}, 1},
        {{0x1F, 0x8B, 8, 0x20, 0, 0, 0, 0, 0, 3}, 0},
        {{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 14}, 0},
        {{0x1F, 0x8B, 7, 0, 0, 0, 0, 0, 0, 3}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(IsGzipHeader(c.header), c.gzip);
    EXPECT_EQ(IsGzipHeader(nullptr), 0);
}

// The first place of a pattern, the same as a plain search gives, over
// bytes where its first byte is rare, common, or everywhere.
TEST(Toolkit, FindBytesFindsThePatternsFirstPlace) {
    std::mt19937 random(2024);
    for (int round = 0; round < 3000; ++round) {
        // Small alphabets make the first byte common; a pattern of one byte
        // repeated, or one whose first byte fills the data, tests the
        // search's change of method.
        const unsigned alphabet = round % 3 == 0 ? 2 : round % 3 == 1 ? 4 : 256;
        std::vector<std::uint8_t> data(random() % 3000);
        for (auto& b : data) b = static_cast<std::uint8_t>(random() % alphabet);
        if (round % 7 == 0) std::fill(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() / 2), 0);
        std::vector<std::uint8_t> pattern(1 + random() % 6);
        for (auto& b : pattern) b = static_cast<std::uint8_t>(random() % alphabet);
        if (round % 5 == 0 && data.size() >= pattern.size()) {
            const std::size_t at = data.size() - pattern.size() - (round % 2 ? 0 : random() % (data.size() - pattern.size() + 1));
            std::copy(pattern.begin(), pattern.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
        }
        const std::size_t length = round % 4 == 0 ? data.size() / 2 : data.size();
        const auto end = data.begin() + static_cast<std::ptrdiff_t>(length);
        const auto plain = std::search(data.begin(), end, pattern.begin(), pattern.end());
        const std::optional<std::size_t> expected =
            plain == end ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(plain - data.begin()));
        ASSERT_EQ(FindBytes(data, length, pattern), expected) << "round " << round;
    }
}

TEST(TextEndMarker, EndsPastTheMarkerInTheSectorWhereTheTextEnds) {
    // Text fills sector 0; the marker starts at byte 1000; the rest is zero.
    std::vector<std::uint8_t> bytes(8 * 512, 0);
    std::memset(bytes.data(), 'x', 1000);
    std::memcpy(&bytes[1000], "EOF\r\n", 5);
    CMemoryStorageDevice device(bytes);
    CRawFileInfo record;
    EXPECT_EQ(FindTextEndMarker(&record, &device, TextEndMarker{"EOF\r\n", 1 << 20}, true), 1);
    EXPECT_EQ(record.GetSize(), 1005);

    // Text search finds the marker in either case.
    std::memcpy(&bytes[1000], "</HTML", 6);
    CMemoryStorageDevice upper(bytes);
    CRawFileInfo textRecord;
    FindTextEndMarker(&textRecord, &upper, TextEndMarker{"</html", 1 << 20}, false);
    EXPECT_EQ(textRecord.GetSize(), 1006);
}

TEST(TextEndMarker, StopsAtTheLimit) {
    std::vector<std::uint8_t> bytes(64 * 512, 'x');
    CMemoryStorageDevice device(bytes);
    CRawFileInfo record;
    FindTextEndMarker(&record, &device, TextEndMarker{"END", 4 * 512}, true);
    EXPECT_EQ(record.GetSize(), 5 * 512);  // the first sector offset above the limit
}

TEST(BoundedWalkDevice, EndsAtTheNextCandidateOrWhereTheBudgetRunsOut) {
    // A device of 2,000 sectors searched as one of 100: walks may read 400
    // sectors past their first 129 together.
    constexpr std::int64_t kSearched = 100 * 512;
    struct Case {
        const char* name;
        std::int64_t deviceBytes;             // 0: no budget
        std::optional<std::int64_t> next;     // the family's next candidate
        std::int64_t end;                     // the sector count the walk sees
        bool cutAtEnd;                        // a read up to the end cuts the walk
    } cases[] = {
        {"no budget, no candidate", 0, std::nullopt, 2000, false},
        {"no budget, a candidate", 0, 50, 50, false},
        {"budget beyond the candidate", kSearched, 50, 50, false},
        {"budget before the device's end", kSearched, std::nullopt, 10 + 129 + 400, true},
    };
    CMemoryStorageDevice device = NumberedDevice(2000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CarveSession session(CarveLimits{ScanSettings::kDefaultMaxCarvedFileSize, c.deviceBytes});
        BoundedWalkDevice walk(&device, 10, c.next, session);
        EXPECT_EQ(walk.GetSectorCount(), c.end);
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.end) * 512);
        EXPECT_EQ(walk.ReadSectors(buffer.data(), c.end, 1), 0);  // past its end
        EXPECT_EQ(walk.ReadSectors(buffer.data(), 10, c.end - 10), 1);
        EXPECT_EQ(SectorNumberAt(SectorView(buffer).subspan(static_cast<std::size_t>(c.end - 11) * 512)), c.end - 1);
        EXPECT_EQ(walk.BudgetCut(), c.cutAtEnd);
    }
    // The first window of a walk is free; what lies past it is charged, and
    // once the budget is spent a walk sees its first window only.
    CarveSession session(CarveLimits{ScanSettings::kDefaultMaxCarvedFileSize, kSearched});
    std::vector<std::uint8_t> buffer(600 * 512);
    BoundedWalkDevice first(&device, 0, std::nullopt, session);
    ASSERT_EQ(first.ReadSectors(buffer.data(), 0, 129), 1);
    EXPECT_EQ(session.WalkBudgetLeft(), 400u * 512);
    ASSERT_EQ(first.ReadSectors(buffer.data(), 129, 300), 1);
    EXPECT_EQ(session.WalkBudgetLeft(), 100u * 512);
    EXPECT_FALSE(first.BudgetCut());
    BoundedWalkDevice second(&device, 1000, std::nullopt, session);
    EXPECT_EQ(second.GetSectorCount(), 1000 + 129 + 100);
    ASSERT_EQ(second.ReadSectors(buffer.data(), 1000, 229), 1);
    EXPECT_TRUE(second.BudgetCut());
    EXPECT_EQ(BoundedWalkDevice(&device, 1500, std::nullopt, session).GetSectorCount(), 1500 + 129);

    // A walk that reads its first window again and again (a length that
    // wrapped round to 0) reads nothing new: past a few times over, it pays
    // each time, and ends where the budget is spent.
    CarveSession still(CarveLimits{ScanSettings::kDefaultMaxCarvedFileSize, kSearched});
    BoundedWalkDevice standing(&device, 0, std::nullopt, still);
    ASSERT_EQ(standing.ReadSectors(buffer.data(), 0, 129), 1);
    constexpr int kFreeReads = BoundedWalkDevice::kFreeRereadWindows * 129 / 3;
    for (int i = 0; i < kFreeReads; ++i) ASSERT_EQ(standing.ReadSectors(buffer.data(), 5, 3), 1);
    EXPECT_EQ(still.WalkBudgetLeft(), 400u * 512);
    int reads = 0;
    while (standing.ReadSectors(buffer.data(), 5, 10) == 1) ASSERT_LT(++reads, 100);
    EXPECT_EQ(reads, 40);
    EXPECT_TRUE(standing.BudgetCut());
}

TEST(WalkDamage, AFileIsSizedPastShortDamageCutAtLongDamageAndNeverDropped) {
    // A PDF of 300 sectors (text, its end marker in the last one) at sector
    // 10 of a device of 8,000.
    struct Case {
        const char* name;
        std::int64_t badFirst, badEnd;  // sectors that do not read
        std::int64_t size;              // what the walk finds
        bool cut;                       // its length is in doubt
        bool passed;                    // its length stands; sectors inside it did not read
    } cases[] = {
        {"no damage", 0, 0, 300 * 512 - 100, false, false},
        {"one sector in its middle", 150, 151, 300 * 512 - 100, false, true},
        {"two short areas 100 sectors apart", 100, 103, 300 * 512 - 100, false, true},
        {"a long area right after it", 310, 3000, 300 * 512 - 100, false, false},
        {"a long area in its middle", 200, 3000, 190 * 512, true, false},
        {"a short area at its last sector", 309, 311, 299 * 512, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes(8000 * 512, 0);
        std::fill_n(bytes.begin() + 10 * 512, 300 * 512 - 100, 'a');
        const char head[] = "%PDF-1.4\n";
        std::memcpy(&bytes[10 * 512], head, sizeof head - 1);
        const char end[] = "\n%%EOF\n";
        std::memcpy(&bytes[10 * 512 + 300 * 512 - 100 - (sizeof end - 1)], end, sizeof end - 1);
        std::set<std::int64_t> bad;
        for (std::int64_t s = c.badFirst; s < c.badEnd; ++s) bad.insert(s);
        if (std::string(c.name).starts_with("two")) bad.insert({203, 204, 205});
        FailingDevice device(std::move(bytes), bad);
        FilePDFAnalyser pdf;
        CRawFileInfo record;
        record.SetStartSector(10);
        EXPECT_TRUE(SizeByWalk(pdf, &record, &device));
        EXPECT_EQ(record.GetSize(), c.size);
        EXPECT_EQ(pdf.Session().WasCut(10), c.cut);
        EXPECT_EQ(pdf.Session().WasPassed(10), c.passed);
    }
}

TEST(WalkBudget, AWalkPastTheBudgetIsCutAndNoted) {
    // RTF text without its closing brace over 1,000 sectors, searched as a
    // device of 50 sectors: the walk may read 129 + 200 sectors.
    std::vector<std::uint8_t> bytes(1000 * 512, 'a');
    const char head[] = "{\\rtf1\\ansi ";
    std::memcpy(bytes.data(), head, sizeof head - 1);
    CMemoryStorageDevice device(std::move(bytes));
    FileRTFAnalyser rtf;
    rtf.Session().Begin(CarveLimits{ScanSettings::kDefaultMaxCarvedFileSize, 50 * 512});
    CRawFileInfo record;
    record.SetStartSector(0);
    SizeByWalk(rtf, &record, &device);
    EXPECT_TRUE(rtf.Session().WasCut(0));
    EXPECT_GT(record.GetSize(), 0);
    EXPECT_LE(record.GetSize(), (129 + 200) * 512);
    // Without a budget the same walk is not cut.
    FileRTFAnalyser free;
    CRawFileInfo whole;
    SizeByWalk(free, &whole, &device);
    EXPECT_FALSE(free.Session().WasCut(0));
    EXPECT_GT(whole.GetSize(), (129 + 200) * 512);
}
