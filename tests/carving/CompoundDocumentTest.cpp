/*
 * Checks how compound documents are matched, sized and typed, mostly on files built in memory, and
 * how early Word documents are sized from their first sector. A case sets up sectors through the
 * builder, passes the bytes to an analyser through CarveSample and compares the match, size and
 * type id. Where the number of device reads matters, the test holds the device itself and calls
 * Match, then SizeByWalk on the same record. Expected sizes follow the FAT entries through
 * FatSize, so they can lie far past the bytes a sample really holds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "carving/analysers/document/CompoundSubType.h"
#include "carving/analysers/document/FileLowDocAnalyser.h"
#include "carving/analysers/document/FileOLEAnalyser.h"
#include "engine/ScanSettings.h"
#include "engine/search/CRawFileInfo.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/carving/CarveSample.h"
#include "tests/carving/CarvedFileLimit.h"
#include "tests/carving/CompoundDocumentBuilder.h"
#include "tests/support/Fixtures.h"

using qvtest::BuildCompoundDocument;
using qvtest::CarveSample;
using qvtest::SetCarvedFileLimit;
using qvtest::CompoundDocumentBuilder;

namespace {

constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
const std::u16string kRoot = u"Root Entry";


// One sector for the header, 128 for each FAT sector before the last and one for each used entry
// of the last, at 512 bytes a sector. For (3, 1) that is 512 x (1 + 256 + 1) = 132,096. Needs at
// least one FAT sector; with none the result is negative.
std::int64_t FatSize(std::int64_t fatSectors, std::int64_t usedInLast) {
    return 512 * (1 + (fatSectors - 1) * 128 + usedInLast);
}

}  // namespace

TEST(CompoundDocument, SizeCoversEveryFatSectorUpToTheLastUsedEntry) {
    struct Case {
        std::uint32_t fatSectors, usedInLast;
        std::uint32_t deviceSectorSize;
    } cases[] = {
        {1, 10, 512},     // 512 x (1 + 10) = 5,632
        {1, 10, 4096},
        {3, 1, 512},
        {109, 128, 512},  // every header entry
        {110, 128, 512},  // one FAT sector listed by a DIFAT sector
        {240, 7, 4096},   // two DIFAT sectors
    };
    // In the last case 240 FAT sectors leave 131 past the 109 of the header: 127 go into the first
    // DIFAT sector, whose entry 127 is the link, and 4 into the second.
    for (const Case& c : cases) {
        FileOLEAnalyser analyser;
        const auto file = BuildCompoundDocument({kRoot, u"WordDocument"}, c.fatSectors, c.usedInLast);
        // Compares the builder with the formula first, so that a badly built sample ends the test
        // here instead of looking like a wrong size from the analyser.
        ASSERT_EQ(static_cast<std::int64_t>(file.size()), FatSize(c.fatSectors, c.usedInLast));
        qvtest::CarveOptions options;
        options.sectorSize = c.deviceSectorSize;
        const auto result = CarveSample(analyser, file, options);
        EXPECT_TRUE(result.matched) << c.fatSectors;
        EXPECT_EQ(result.size, FatSize(c.fatSectors, c.usedInLast)) << c.fatSectors << " / " << c.deviceSectorSize;
        EXPECT_EQ(result.typeId, 23) << c.fatSectors;
    }
}

TEST(CompoundDocument, DamagedDifatChainsEndWithoutLooping) {
    // 109 FAT sectors in the header (all sector 1) and a DIFAT sector at 20
    // listing 5 more; its next pointer is set per case.
    struct Case {
        std::uint32_t next;
        std::int64_t fatSectors;
    } cases[] = {
        {20, 114},  // points to itself
        {3, 114},   // points back
        {kFree, 114},
        {21, 114 + 2},  // a second DIFAT sector at 21 with two more, then back to 20
    };
    for (const Case& c : cases) {
        CompoundDocumentBuilder b(40);
        b.SetDirectory(0);
        b.SetName(0, 0, kRoot);
        // No entry of sector 1 is free, so the last FAT sector listed counts as used in full,
        // which is why 128 is expected below.
        b.FillEntries(1, kEndOfChain);
        for (int i = 0; i < 109; ++i) b.SetHeaderFat(i, 1);
        b.FillEntries(20, kFree);
        // Filled in each case but reached only when the next pointer is 21. Its own link back to
        // 20 must then end the walk, leaving 109 + 5 + 2 = 116 FAT sectors.
        b.FillEntries(21, kFree);
        for (int i = 0; i < 5; ++i) b.SetEntry(20, i, 1);
        b.SetEntry(20, 127, c.next);
        b.SetEntry(21, 0, 1);
        b.SetEntry(21, 1, 1);
        b.SetEntry(21, 127, 20);
        b.SetFirstDifat(20);
        FileOLEAnalyser analyser;
        const auto result = CarveSample(analyser, b.Bytes());
        // Every DIFAT sector counts once. For 114 FAT sectors that is 512 x (1 + 114 x 128) =
        // 7,471,616 bytes, although the sample is only a header and 40 sectors.
        EXPECT_EQ(result.size, FatSize(c.fatSectors, 128)) << c.next;
    }
}

TEST(CompoundDocument, AHeaderWithoutFatSectorsIsRefused) {
    // No FAT sector and no DIFAT: no match at all.
    CompoundDocumentBuilder none(4);
    none.SetDirectory(0);
    FileOLEAnalyser analyser;
    EXPECT_FALSE(CarveSample(analyser, none.Bytes()).matched);

    // A DIFAT chain that lists nothing: matched, but not carved (the size
    // formula would give 4 GB).
    CompoundDocumentBuilder emptyDifat(4);
    emptyDifat.SetDirectory(0);
    // The fill covers entry 127 as well, so the link is free too and the chain is this one sector.
    emptyDifat.FillEntries(2, kFree);
    emptyDifat.SetFirstDifat(2);
    const auto result = CarveSample(analyser, emptyDifat.Bytes());
    EXPECT_TRUE(result.matched);
    EXPECT_EQ(result.size, 0);
}

TEST(CompoundDocument, LongDifatChainsStopOnceTheFileOutgrowsTheCarvedFileLimit) {
    // One DIFAT sector accounts for 127 x 128 x 512 = 8,323,072 bytes. Two of them plus the
    // header's 512 bytes already pass this limit of 16,646,144, and the record is then expected to
    // hold the limit itself.
    constexpr std::int64_t kLimit = 2 * 128 * 512 * 127;  // two DIFAT sectors' worth
    // A chain of 50 DIFAT sectors, each listing 127 FAT sectors (all sector 1).
    CompoundDocumentBuilder b(60);
    b.SetDirectory(0);
    b.FillEntries(1, kEndOfChain);
    for (std::uint32_t d = 2; d < 52; ++d) {
        b.FillEntries(d, 1);
        // Has to follow the fill, which also wrote entry 127.
        b.SetEntry(d, 127, d + 1);
    }
    // Replaces the link to sector 52 that the loop left in the last sector of the chain.
    b.SetEntry(51, 127, kEndOfChain);
    b.SetFirstDifat(2);
    // Kept in the test because its read count is checked at the end; a walk reading the chain one
    // sector at a time would need 50 calls.
    CMemoryStorageDevice device(b.Bytes());
    CRawFileInfo record;
    FileOLEAnalyser analyser;
    SetCarvedFileLimit(analyser, kLimit);
    ASSERT_TRUE(analyser.Match(device.Bytes(), &record));
    SizeByWalk(analyser, &record, &device);
    EXPECT_EQ(record.GetSize(), kLimit);
    EXPECT_LT(device.ReadCalls(), 10);
}

TEST(CompoundDocument, ADifatSectorListingNoFatSectorEndsTheChain) {
    // One FAT sector in the header; a DIFAT chain of 4,093 sectors that list
    // nothing, each linking the next, the last listing a second FAT sector.
    // The walk read them all, a sector at a time, to count that one.
    constexpr std::uint32_t kLast = 4095;
    CompoundDocumentBuilder b(kLast + 1);
    b.SetDirectory(0);
    b.SetName(0, 0, kRoot);
    b.FillEntries(1, kEndOfChain);
    b.SetHeaderFat(0, 1);
    // Sectors 2 to 4,095. The last one gets a link to 4,096, outside the file, until it is
    // overwritten below.
    for (std::uint32_t d = 2; d <= kLast; ++d) {
        b.FillEntries(d, kFree);
        b.SetEntry(d, 127, d + 1);
    }
    b.SetEntry(kLast, 0, 1);
    b.SetEntry(kLast, 127, kEndOfChain);
    b.SetFirstDifat(2);
    CMemoryStorageDevice device(b.Bytes());
    CRawFileInfo record;
    FileOLEAnalyser analyser;
    ASSERT_TRUE(analyser.Match(device.Bytes(), &record));
    SizeByWalk(analyser, &record, &device);
    // Only the FAT sector named in the header counts: 512 x (1 + 128) = 66,048. The one listed by
    // sector 4,095 is given up with the rest of the chain.
    EXPECT_EQ(record.GetSize(), FatSize(1, 128));
    EXPECT_LT(device.ReadCalls(), 10);
}

TEST(CompoundDocument, AnUnreadableDirectoryKeepsOnlySmallFilesAsGenericDocuments) {
    // Header entries and DIFAT sectors all name FAT sector 1, so a few
    // sectors stand for a large FAT; the directory lies past the device.
    struct Case {
        int headerEntries;
        int difatSectors;
        bool kept;
    } cases[] = {{32, 0, true}, {109, 2, false}};
    // The first case comes to 512 x (1 + 32 x 128) = 2,097,664 bytes and is kept. The second has
    // 109 + 2 x 127 = 363 FAT sectors, 23,790,080 bytes, and is not. The cases fix no exact limit
    // between the two.
    for (const Case& c : cases) {
        CompoundDocumentBuilder b(8);
        b.SetDirectory(0x00FFFFFF);
        b.FillEntries(1, kEndOfChain);
        for (int i = 0; i < c.headerEntries; ++i) b.SetHeaderFat(i, 1);
        for (int d = 0; d < c.difatSectors; ++d) {
            b.FillEntries(2 + d, 1);
            // With two DIFAT sectors, sector 2 links to 3 and sector 3 ends the chain.
            b.SetEntry(2 + d, 127, d + 1 < c.difatSectors ? 3 + d : kEndOfChain);
        }
        if (c.difatSectors) b.SetFirstDifat(2);
        const std::int64_t fatSize = FatSize(c.headerEntries + 127 * c.difatSectors, 128);
        FileOLEAnalyser analyser;
        const auto result = CarveSample(analyser, b.Bytes());
        ASSERT_TRUE(result.matched);
        // A file that is not kept still matches; it is the size of 0 that says it must not be
        // carved.
        EXPECT_EQ(result.size, c.kept ? fatSize : 0) << fatSize;
        if (c.kept) {
            EXPECT_EQ(result.typeId, 41);
        }
    }
}

TEST(CompoundDocument, SubTypeFromTheFirstDirectoryNamesLastRowWins) {
    struct Case {
        std::vector<std::u16string> names;
        std::uint8_t classIdFill;
        int type;
        bool visio;
    } cases[] = {
        {{kRoot, u"WordDocument"}, 0, 23, false},
        {{kRoot, u"\u0001CompObj", u"ObjectPool"}, 0, 23, false},
        {{kRoot, u"Workbook"}, 0, 71, false},
        {{kRoot, u"x", u"Book"}, 0, 71, false},
        {{kRoot, u"x", u"y", u"Workbook"}, 0, 41, false},
        {{kRoot, u"WordDocument", u"PowerPoint Document"}, 0, 52, false},
        {{kRoot, u"Pictures and more"}, 0, 52, false},
        {{kRoot, u"pictures"}, 0, 41, false},
        {{kRoot, u"PP40"}, 0, 52, false},
        {{kRoot, u"Scene"}, 0, 37, false},
        {{kRoot, u"VisioDocument"}, 0, 66, true},
        {{kRoot, u"PerfectOffice_MAIN", u"PerfectOffice_OBJECTS", u"x"}, 7, 68, false},
        {{kRoot, u"PerfectOffice_MAIN", u"PerfectOffice_OBJECTS", u"\u0005SummaryInformation"}, 0, 61, false},
        {{kRoot, u"PerfectOffice_MAIN", u"PerfectOffice_OBJECTS", u"x"}, 0, 69, false},
        {{kRoot, u"Objects", u"Quill", u"Escher"}, 0, 53, false},
        {{kRoot, u"NativeContent_MAIN"}, 0, 57, false},
        {{kRoot, u"\u0001CompObj", u"   19", u"   29"}, 0, 47, false},
        {{kRoot, u"\u0001CompObj", u"   112", u"   212"}, 0, 47, false},
        {{kRoot, u"\u0001CompObj", u"   112", u"   29"}, 0, 41, false},
        {{kRoot, u"PropData", u"Forms", u"Reports"}, 0, 3, false},
        {{kRoot, u"VBA", u"VBAProject", u"VBA"}, 0, 3, false},
        {{kRoot, u"Workbook", u"PowerPoint Document", u"WordDocument"}, 0, 52, false},
    };
    // Neighbouring rows show the limits of a rule. "Workbook" counts as the second name but not as
    // the fourth, and "Pictures" counts as a prefix but not in lower case. "   19" pairs with "
    // 29" and "   112" with "   212", but not across. "PowerPoint Document" gives 52 both after
    // "WordDocument" and before it, so the order of the names does not decide. The same three
    // PerfectOffice names give 68 or 69 depending on the root's class id.
    for (const Case& c : cases) {
        CompoundDocumentBuilder b(1);
        for (std::size_t e = 0; e < c.names.size(); ++e) b.SetName(0, static_cast<int>(e), c.names[e]);
        b.SetRootClassId(0, c.classIdFill);
        // Sector 0 starts after the 512-byte header. The view points into the builder's bytes, so
        // the builder must outlive it.
        const SectorView directory(b.Bytes().data() + 512, 512);
        const auto subType = document::ChooseCompoundSubType(document::ReadCompoundDirectory(directory));
        // The second name labels failures, since the first is the root entry in every row.
        const std::string label(c.names[1].begin(), c.names[1].end());
        EXPECT_EQ(subType.typeId, c.type) << label;
        EXPECT_EQ(subType.visioExtra, c.visio) << label;
    }
}

TEST(CompoundDocument, VisioDrawingsGetTheirFatSizePlus1024AndNamesAreTypedEndToEnd) {
    struct Case {
        std::u16string name;
        int type;
        std::int64_t extra;
    } cases[] = {{u"VisioDocument", 66, 1024}, {u"Workbook", 71, 0}, {u"Anything", 41, 0}};
    for (const Case& c : cases) {
        FileOLEAnalyser analyser;
        const auto result = CarveSample(analyser, BuildCompoundDocument({kRoot, c.name}, 2, 5));
        EXPECT_EQ(result.typeId, c.type);
        // FatSize(2, 5) is 512 x (1 + 128 + 5) = 68,608, so the Visio case expects 69,632.
        EXPECT_EQ(result.size, FatSize(2, 5) + c.extra);
    }
}

TEST(CompoundDocument, RealPresentationIsTypedAndSizedByItsFat) {
    const auto bytes = qvtest::FixtureBytes(qvtest::SharedFixtures() / "exiftool-samples" / "FlashPix.ppt");
    if (!bytes) GTEST_SKIP() << "shared fixtures not available";
    // The size must not depend on the device's sector size, so the same file is read with sectors
    // equal to a compound sector and eight times as large.
    for (std::uint32_t sectorSize : {512u, 4096u}) {
        FileOLEAnalyser analyser;
        qvtest::CarveOptions options;
        options.sectorSize = sectorSize;
        const auto result = CarveSample(analyser, *bytes, options);
        EXPECT_EQ(result.typeId, 52);
        EXPECT_EQ(result.size, static_cast<std::int64_t>(bytes->size()));
    }
}

TEST(CompoundDocument, ReadCompoundSectorsCopiesTheUnitOutOfLargerSectors) {
    std::vector<std::uint8_t> bytes(16 * 4096);
    // Each 512-byte unit starts with its own number. The 128 units give 0 to 127, so one byte
    // tells them apart and shows which unit was copied.
    for (std::size_t i = 0; i < bytes.size(); i += 512) bytes[i] = static_cast<std::uint8_t>(i / 512);
    CMemoryStorageDevice device(bytes, 4096);
    std::vector<std::uint8_t> unit(512);
    // Compound sector 6 of a file starting at device sector 2: position 7,
    // device sector 2 + 0, bytes from 3,584.
    ASSERT_TRUE(FileOLEAnalyser::ReadCompoundSectors(unit, 2, 7, 1, &device));
    EXPECT_EQ(unit[0], 2 * 8 + 7);
    // Position 8 is the first unit of the next 4,096-byte device sector, hence unit 3 x 8 = 24.
    ASSERT_TRUE(FileOLEAnalyser::ReadCompoundSectors(unit, 2, 8, 1, &device));
    EXPECT_EQ(unit[0], 3 * 8);
    EXPECT_FALSE(FileOLEAnalyser::ReadCompoundSectors(unit, 2, 8, 2, &device));  // destination too small
    EXPECT_FALSE(FileOLEAnalyser::ReadCompoundSectors(unit, 15, 8, 1, &device));  // past the end
    // A sector of 520 bytes is no multiple of 512, so the read is expected to fail although the
    // device has data there.
    CMemoryStorageDevice odd(std::vector<std::uint8_t>(4 * 520), 520);
    EXPECT_FALSE(FileOLEAnalyser::ReadCompoundSectors(unit, 0, 1, 1, &odd));
}

TEST(EarlyWordDocument, SizeFromTheHeaderAndItsOwnSignatureTest) {
    struct Case {
        std::vector<std::uint8_t> start;
        std::uint32_t at292;
        std::uint16_t at296;
        std::uint32_t at48;
        std::int64_t size;  // 0: no match
    } cases[] = {
        {{0xDB, 0xA5, 0x2D, 0x00}, 1000, 24, 0, 1024},
        {{0x94, 0xA6, 0x2E, 0x00}, 1000, 25, 0, 1536},
        {{0xDB, 0xA5, 0x2D, 0x00}, 0xFFFFFF00, 0x200, 0, 0x100000200},  // no 32-bit wrap
        {{0xDB, 0xA5, 0x2D, 0x00}, 0, 0, 0, 0},                          // no length
        {{0xD0, 0xCF, 0x11, 0xE0}, 0, 0, 3, 4096},                       // asked without the key lookup
        {{0x00, 0x00, 0x00, 0x00}, 1000, 24, 0, 0},                      // no signature
    };
    // With either Word signature the size is the sum of the fields at 292 and 296 rounded up to
    // 512: 1000 + 24 stays 1,024 and 1000 + 25 becomes 1,536. 0xFFFFFF00 + 0x200 is 0x100000100,
    // which needs more than 32 bits and rounds up to 0x100000200. The row starting with 0xD0
    // leaves both fields at zero and takes its size from offset 48.
    for (const Case& c : cases) {
        std::vector<std::uint8_t> sector(512, 0);
        std::copy(c.start.begin(), c.start.end(), sector.begin());
        std::memcpy(&sector[292], &c.at292, 4);
        std::memcpy(&sector[296], &c.at296, 2);
        std::memcpy(&sector[48], &c.at48, 4);
        FileLowDocAnalyser analyser;
        CRawFileInfo record;
        EXPECT_EQ(analyser.Match(sector, &record) != 0, c.size != 0) << c.size;
        // Holds for refused sectors as well: their record must still have size 0.
        EXPECT_EQ(record.GetSize(), c.size);
        if (c.size) {
            EXPECT_EQ(record.GetTypeId(), 23);
        }
    }
}
