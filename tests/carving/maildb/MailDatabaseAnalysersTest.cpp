// The mail, notebook and database analysers: header tests and sizes from the
// header (PST, DBX, ONE, MNY), and the page walks of the Jet/ACE and SQLite
// databases over hand-built pages and a database made by the sqlite3 tool.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "carving/analysers/MailDatabaseAnalysers.h"
#include "engine/search/CRawFileInfo.h"
#include "storage/CMemoryStorageDevice.h"
#include "storage/IStorageDevice.h"
#include "tests/carving/CarveSample.h"
#include "tests/carving/CarvedFileLimit.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds small file images in memory, hands them to the analysers and compares the match, the type
// id and the size they report. Put, PutLe and Header lay out the bytes; JetPages and SqlitePages
// stack whole pages on top of that. Most tests go through qvtest::CarveSample, while the limit and
// device-end checks call the analyser on a device directly, with FullDevice standing in for a disk
// too large to hold in memory. Expected sizes are worked out from the page layout, so a change to
// a builder also moves the expected numbers.
void Put(Bytes& b, std::size_t offset, std::string_view text) {
    // Growing comes first, so the copy below stays inside the buffer. A buffer that is already
    // long enough keeps its length, and bytes outside the written range keep their values.
    if (b.size() < offset + text.size()) b.resize(offset + text.size(), 0);
    std::memcpy(b.data() + offset, text.data(), text.size());
}

// Writes the lowest byte first whatever the host's byte order is. 70000 is 0x00011170, so as four
// bytes at offset 124 it becomes 70 11 01 00.
template <typename T>
void PutLe(Bytes& b, std::size_t offset, T value) {
    if (b.size() < offset + sizeof(T)) b.resize(offset + sizeof(T), 0);
    for (std::size_t i = 0; i < sizeof(T); ++i) b[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A header sector: `head` at 0, `value` (little-endian, `width` bytes) at `field`.
Bytes Header(std::string_view head, std::size_t field, std::uint64_t value, int width = 4) {
    Bytes b(512, 0);
    Put(b, 0, head);
    // A width other than 8 or 4 writes no number at all. The MNY rows pass 0 for that reason:
    // their field is 0, and a number written there would overwrite the head.
    if (width == 8) PutLe<std::uint64_t>(b, field, value);
    else if (width == 4) PutLe<std::uint32_t>(b, field, static_cast<std::uint32_t>(value));
    return b;
}

// Raises the largest carved file for one test.
using namespace std::string_view_literals;
// The sv suffix takes the length from the literal, so the six zero bytes count and the head is 10
// bytes long. Built from a plain char pointer, the view would end after the fourth byte.
constexpr std::string_view kPst = "!BDN\0\0\0\0\0\0"sv;
constexpr std::string_view kDbxHead = "\xCF\xAD\x12\xFE"sv;
// All 16 bytes have to fit; the wrong GUID row below differs from this in its last byte alone.
constexpr std::string_view kOneHead = "\xE4\x52\x5C\x7B\x8C\xD8\xA7\x4D\xAE\xB1\x53\x78\xD0\x29\x96\xD3"sv;

// One row of the table: the sector to try and what must come out. For a row with matched false the
// type id and size are never compared, so -1 and 0 there are only fillers.
struct HeaderCase {
    const char* name;
    // A factory and not an object, so that each row runs on a new analyser and no state passes
    // from one row to the next.
    std::function<std::unique_ptr<IRawFileAnalyser>()> make;
    Bytes sample;
    bool matched;
    int typeId;
    std::int64_t size;
};

// The format byte goes to offset 10, directly after the 10 bytes of kPst, and decides which end
// offset counts: the table expects 32 bits at 168 for format 14, and 64 bits at 184 for 23.
Bytes PstHeader(std::uint8_t format, std::size_t field, std::uint64_t end, int width) {
    Bytes b = Header(kPst, field, end, width);
    b[10] = format;
    return b;
}

// The lambda returns a pointer to the concrete type; std::function converts it to the interface
// pointer that the table's rows share.
template <typename T>
std::function<std::unique_ptr<IRawFileAnalyser>()> Make() {
    return [] { return std::make_unique<T>(); };
}

// Sizes from a header stay whole, also above the largest carved file.
TEST(MailDatabaseAnalysers, HeaderSizedFormats) {
    // Besides plain sizes the rows hold the edges. 5'000'000'000 does not fit 32 bits, so a read
    // cut to four bytes would give 705032704. A PST of format 23 ignores offset 168 and ends at
    // size 0, while format 15 gets a fixed 1048576. For ONE, 0x40000000 is kept, but 0 and
    // 0x80000000 both give 3145728.
    const HeaderCase cases[] = {
        {"PST 32-bit end offset", Make<FilePSTAnalyser>(), PstHeader(14, 168, 123456, 4), true, 56, 123456},
        {"PST 64-bit end offset", Make<FilePSTAnalyser>(), PstHeader(23, 184, 5'000'000'000, 8), true, 56,
         5'000'000'000},
        {"PST 32-bit field ignored by 64-bit", Make<FilePSTAnalyser>(), PstHeader(23, 168, 123456, 4), true, 56, 0},
        {"PST other format", Make<FilePSTAnalyser>(), PstHeader(15, 168, 123456, 4), true, 56, 1048576},
        {"DBX pattern 1", Make<FileDBXAnalyser>(),
         Header("\xCF\xAD\x12\xFE\xC5\xFD\x74\x6F\x66\xE3\xD1\x11\x9A\x4E\x00\xC0"sv, 124, 70000), true, 21, 70000},
        {"DBX pattern 2", Make<FileDBXAnalyser>(),
         Header("\xCF\xAD\x12\xFE\xC6\xFD\x74\x6F\x66\xE3\xD1\x11\x9A\x4E\x00\xC0"sv, 124, 1234), true, 21, 1234},
        {"DBX pattern 3", Make<FileDBXAnalyser>(),
         Header("\xCF\xAD\x12\xFE\xC7\xFD\x74\x6F\x66\xE3\xD1\x11\x9A\x4E\x00\xC0"sv, 124, 99999), true, 21, 99999},
        {"DBX pattern 4", Make<FileDBXAnalyser>(),
         Header("\xCF\xAD\x12\xFE\x30\x9D\xFE\x26\x8F\x1A\xD2\x11\xAA\xBF\x00\x60"sv, 124, 4096), true, 21, 4096},
        {"DBX pattern 5", Make<FileDBXAnalyser>(), Header("JMF6\x03\x00\x10\x00"sv, 124, 8192), true, 21, 8192},
        {"DBX key with other bytes", Make<FileDBXAnalyser>(),
         Header("\xCF\xAD\x12\xFE\xC8\xFD\x74\x6F\x66\xE3\xD1\x11\x9A\x4E\x00\xC0"sv, 124, 8192), false, -1, 0},
        {"DBX JMF6 other version", Make<FileDBXAnalyser>(), Header("JMF6\x04\x00\x10\x00"sv, 124, 8192), false, -1,
         0},
        {"ONE size field", Make<FileONEAnalyser>(), Header(kOneHead, 196, 50000), true, 49, 50000},
        {"ONE size 0", Make<FileONEAnalyser>(), Header(kOneHead, 196, 0), true, 49, 3145728},
        {"ONE size 1 GiB", Make<FileONEAnalyser>(), Header(kOneHead, 196, 0x40000000), true, 49, 0x40000000},
        {"ONE size 2 GiB", Make<FileONEAnalyser>(), Header(kOneHead, 196, 0x80000000), true, 49, 3145728},
        {"ONE wrong GUID", Make<FileONEAnalyser>(), Header("\xE4\x52\x5C\x7B\x8C\xD8\xA7\x4D\xAE\xB1\x53\x78\xD0\x29\x96\xD4"sv, 196, 5), false, -1, 0},
        {"MNY", Make<FileMNYAnalyser>(), Header("\0\x01\0\0MSISAM Database"sv, 0, 0, 0), true, 40, 1048576},
        {"MNY other engine", Make<FileMNYAnalyser>(), Header("\0\x01\0\0Standard Jet DB"sv, 0, 0, 0), false, -1, 0},
    };
    for (const HeaderCase& c : cases) {
        // The row's name is added to each failure message in this round of the loop; without it a
        // failed check would not tell which format broke.
        SCOPED_TRACE(c.name);
        auto analyser = c.make();
        const auto result = qvtest::CarveSample(*analyser, c.sample);
        EXPECT_EQ(result.matched, c.matched);
        if (!c.matched) continue;
        EXPECT_EQ(result.typeId, c.typeId);
        // A size of 0 from the header is left for Analyse, which keeps it.
        EXPECT_EQ(result.size, c.size);
    }
}

// Match may write to the record only when it accepts the sector. The type id is set to 7
// beforehand, so that even a write of a default value would show.
TEST(MailDatabaseAnalysers, RejectingMatchLeavesTheRecordAlone) {
    CRawFileInfo record;
    record.SetTypeId(7);
    const Bytes junk(512, 0x20);
    for (IRawFileAnalyser* a : std::initializer_list<IRawFileAnalyser*>{
             new FileDBXAnalyser, new FileONEAnalyser, new FileMNYAnalyser, new FileMDBAnalyser,
             new FileFCPEVENTAnalyser}) {
        // Ownership is taken at the start of each round. The checks are EXPECT and not ASSERT
        // because leaving the loop early would leave the later analysers undeleted.
        std::unique_ptr<IRawFileAnalyser> owned(a);
        EXPECT_EQ(a->Match(SectorView(junk), &record), 0);
        EXPECT_EQ(record.GetTypeId(), 7);
        EXPECT_EQ(record.GetSize(), 0);
    }
}

// ---- Jet and ACE databases ----

constexpr std::string_view kJet = "\x00\x01\x00\x00Standard Jet DB\x00"sv;
// Like kJet this is 20 bytes long: 4 leading bytes, 15 for the engine's name and a closing zero at
// index 19.
constexpr std::string_view kAce = "\x00\x01\x00\x00Standard ACE DB\x00"sv;

// `pages` pages of 4096 bytes, the first with the header, each starting with
// a non-zero byte, then one zero-filled page.
Bytes JetPages(std::string_view header, int pages) {
    // The extra page stays zero and is what ends the walk: JetPages(kJet, 10) gives 11 pages,
    // 45056 bytes, of which 40960 are the database. Page 0 is left out of the loop because the
    // header fills its start.
    Bytes b(static_cast<std::size_t>(pages + 1) * 4096, 0);
    for (int p = 1; p < pages; ++p) b[static_cast<std::size_t>(p) * 4096] = 0x01;
    Put(b, 0, header);
    return b;
}

// The expected sizes are the used pages times 4096: 10 pages give 40960 and 3 give 12288. The same
// analyser serves both engines, and the name in the header picks type 39 or 76.
TEST(MailDatabaseAnalysers, JetDatabaseEndsAtItsFirstEmptyPage) {
    FileMDBAnalyser mdb;
    const auto jet = qvtest::CarveSample(mdb, JetPages(kJet, 10));
    EXPECT_TRUE(jet.analysed);
    EXPECT_EQ(jet.typeId, 39);
    EXPECT_EQ(jet.size, 40960);

    const auto ace = qvtest::CarveSample(mdb, JetPages(kAce, 3));
    EXPECT_EQ(ace.typeId, 76);
    EXPECT_EQ(ace.size, 12288);

    Bytes version = JetPages(kJet, 3);
    // Index 19 is 4 leading bytes plus the 15 of the name.
    version[19] = 1;  // no zero after the engine's name
    EXPECT_FALSE(qvtest::CarveSample(mdb, version).matched);
}

// A device of many sectors, every byte 0x01, so every page looks used.
class FullDevice final : public IStorageDevice {
public:
    explicit FullDevice(std::int64_t sectors) : sectors_(sectors) {}
    // A request is served whole or not at all: one that crosses the end returns 0 and leaves the
    // buffer untouched, so a caller gets no partial data.
    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        if (first < 0 || count < 0 || first + count > sectors_) return 0;
        std::memset(buffer, 0x01, static_cast<std::size_t>(count) * 512);
        ++reads;
        return 1;
    }
    std::int64_t GetSectorCount() override { return sectors_; }
    std::uint32_t GetSectorSize() override { return 512; }
    int Open() override { return 1; }
    int Close() override { return 1; }
    int reads = 0;

private:
    std::int64_t sectors_;
};

// No page of FullDevice looks empty, so only a limit or the end of the device can stop the walk.
// The large device has 2^30 sectors, 512 GiB, which costs no memory because its bytes are made
// during each read.
TEST(MailDatabaseAnalysers, JetWalkStopsAtItsLimitsAndAtTheDeviceEnd) {
    FileMDBAnalyser mdb;
    FullDevice endless(std::int64_t{1} << 30);
    CRawFileInfo record;
    mdb.Analyse(&record, &endless);
    EXPECT_EQ(record.GetSize(), FileMDBAnalyser::kLargestWalk);

    {
        FileMDBAnalyser small;
        // 10000 lies between two pages (8192) and three (12288), so the expected size shows a cut
        // at the exact byte and not at a page boundary.
        qvtest::SetCarvedFileLimit(small, 10000);  // the walk ends past the largest file, cut there
        CRawFileInfo capped;
        SizeByWalk(small, &capped, &endless);
        EXPECT_EQ(capped.GetSize(), 10000);
    }

    FullDevice shortDevice(40);  // 20480 bytes: five pages
    CRawFileInfo atEnd;
    mdb.Analyse(&atEnd, &shortDevice);
    EXPECT_EQ(atEnd.GetSize(), 20480);

    CRawFileInfo past;
    past.SetStartSector(100);  // nothing readable: the first page alone
    mdb.Analyse(&past, &shortDevice);
    // A Jet record keeps its first page even when nothing can be read; an SQLite record in the
    // same position stays at size 0, as a later test checks.
    EXPECT_EQ(past.GetSize(), 4096);
}

// ---- SQLite databases ----

// Page 1 with the header and page size field `sizeField`, then one page per
// first byte of `kinds` (page size `page`).
Bytes SqlitePages(std::uint16_t sizeField, std::int64_t page, std::initializer_list<std::uint8_t> kinds) {
    // The header's size field and the real page size are separate arguments, so a test can store 1
    // for 65536-byte pages or a value that is no page size at all.
    Bytes b(static_cast<std::size_t>(page) * (kinds.size() + 1), 0);
    Put(b, 0, "SQLite format 3\0"sv);
    // SQLite stores this field with the high byte first, unlike the little-endian numbers above:
    // 4096 becomes 10 00.
    b[16] = static_cast<std::uint8_t>(sizeField >> 8);
    b[17] = static_cast<std::uint8_t>(sizeField);
    std::size_t p = 1;
    // Page 1 holds the header at offset 0, so the first kind lands one full page in.
    for (std::uint8_t k : kinds) b[p++ * static_cast<std::size_t>(page)] = k;
    return b;
}

// Empty pages count only if a used page follows within the limit. In the first row the header and
// 8 used pages make 9, and the 3 empty ones before the foreign page are given back. Six empty
// pages in a row end the walk, so the two pages behind them are not reached and 3 remain. With
// five, the walk goes on: 1 + 1 + 5 + 1 = 8 pages.
TEST(MailDatabaseAnalysers, SqliteWalkTakesBackTrailingEmptyPages) {
    struct Case {
        const char* name;
        Bytes sample;
        std::int64_t size;
    } cases[] = {
        {"b-tree pages, 3 empty, then foreign", SqlitePages(4096, 4096, {13, 5, 10, 2, 13, 13, 5, 2, 0, 0, 0, 0x53}),
         9 * 4096},
        {"six empty pages end the walk", SqlitePages(4096, 4096, {13, 13, 0, 0, 0, 0, 0, 0, 13, 13}), 3 * 4096},
        {"five empty pages between", SqlitePages(4096, 4096, {13, 0, 0, 0, 0, 0, 13, 0x53}), 8 * 4096},
        {"page size 1 is 64 KiB", SqlitePages(1, 65536, {13, 2, 0x53}), 3 * 65536},
        {"page size 512", SqlitePages(512, 512, {13, 1, 4, 8, 0x99}), 5 * 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileFCPEVENTAnalyser sqlite;
        const auto result = qvtest::CarveSample(sqlite, c.sample);
        EXPECT_TRUE(result.analysed);
        EXPECT_EQ(result.typeId, 115);
        EXPECT_EQ(result.size, c.size);
    }
}

// An SQLite page size is a power of two from 512 up, or 1 for 65536. Here 0 and 2 are too small,
// and 100 and 3000 are no powers of two. The header still matches, but no size is given.
TEST(MailDatabaseAnalysers, SqliteWithoutAUsablePageSizeOrFirstPageStaysUnsized) {
    for (std::uint16_t field : {0, 2, 100, 3000}) {
        SCOPED_TRACE(field);
        FileFCPEVENTAnalyser sqlite;
        const auto result = qvtest::CarveSample(sqlite, SqlitePages(field, 4096, {13, 13}));
        EXPECT_TRUE(result.matched);
        EXPECT_EQ(result.size, 0);
    }
    FileFCPEVENTAnalyser sqlite;
    // 4096 bytes are 8 sectors, so a start at sector 50 makes the very first read fail.
    CMemoryStorageDevice device(Bytes(4096, 0));
    CRawFileInfo record;
    record.SetStartSector(50);  // past the device
    EXPECT_EQ(sqlite.Analyse(&record, &device), 0);
    EXPECT_EQ(record.GetSize(), 0);
}

TEST(MailDatabaseAnalysers, SqliteDatabaseFromTheToolIsCarvedWhole) {
    QV_SKIP_WITHOUT_TOOLS("sqlite3");
    qvtest::TempDir dir("qvsqlite");
    const auto db = dir / "events.db";
    // The page size has to be set before the first table, since it takes effect when the database
    // is created. The index adds index pages to the table pages, so the walk meets both kinds.
    std::string script = "PRAGMA page_size=4096; CREATE TABLE event(id INTEGER PRIMARY KEY, name TEXT, at REAL);"
                         "CREATE INDEX byname ON event(name); BEGIN;";
    // All rows go into one transaction; committing 2000 inserts one by one would be far slower.
    for (int i = 0; i < 2000; ++i)
        script += "INSERT INTO event(name, at) VALUES('clip " + std::to_string(i) + "', " + std::to_string(i * 1.5) +
                  ");";
    script += "COMMIT;";
    const auto run = qvtest::RunTool({"sqlite3", db.string()}, {.stdinText = script});
    ASSERT_TRUE(run.Ok()) << run.Describe();
    const Bytes bytes = qvtest::ReadFileBytes(db);
    // Guards the test's own premise: a database of a few pages would hardly exercise the walk.
    ASSERT_GT(bytes.size(), 8u * 4096);

    // Zero pages after the file, as in unused space, then other data.
    qvtest::CarveOptions options;
    // Three empty pages are fewer than the six that end a walk, so the walk passes over them,
    // stops at the 0x53 page and has to give them back to arrive at the file's exact length.
    options.after.assign(3 * 4096, 0);
    options.after.resize(options.after.size() + 4096, 0x53);
    FileFCPEVENTAnalyser sqlite;
    const auto result = qvtest::CarveSample(sqlite, bytes, options);
    EXPECT_EQ(result.typeId, 115);
    EXPECT_EQ(result.size, static_cast<std::int64_t>(bytes.size()));
}

}  // namespace
