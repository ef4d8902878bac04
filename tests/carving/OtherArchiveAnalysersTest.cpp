#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "carving/analysers/archive/FileCABAnalyser.h"
#include "carving/analysers/archive/FileCPTAnalyser.h"
#include "carving/analysers/archive/FileDMGAnalyser.h"
#include "carving/analysers/archive/FileGZAnalyser.h"
#include "carving/analysers/archive/FileLZHAnalyser.h"
#include "carving/analysers/archive/FileSITAnalyser.h"
#include "carving/analysers/archive/FileTARAnalyser.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/carving/CarveSample.h"
#include "tests/carving/CarvedFileLimit.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace fs = std::filesystem;

namespace {

using ByteVector = std::vector<std::uint8_t>;

ByteVector Zeros(std::size_t n) { return ByteVector(n, 0); }

void Put(ByteVector& bytes, std::size_t at, std::string_view text) {
    if (bytes.size() < at + text.size()) bytes.resize(at + text.size(), 0);
    std::memcpy(bytes.data() + at, text.data(), text.size());
}

void PutU32(ByteVector& bytes, std::size_t at, std::uint32_t v) {
    if (bytes.size() < at + 4) bytes.resize(at + 4, 0);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

template <class Analyser>
qvtest::CarveResult Carve(const ByteVector& sample, const qvtest::CarveOptions& options = {}) {
    Analyser analyser;
    return qvtest::CarveSample(analyser, sample, options);
}

// Runs a tool in `dir` (so the archives hold bare names).
qvtest::ToolRun RunIn(const fs::path& dir, const std::vector<std::string>& args) {
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    qvtest::ToolRun run = qvtest::RunTool(args);
    fs::current_path(cwd);
    return run;
}

}  // namespace

TEST(CabAnalyser, HeaderGivesTheSize) {
    ByteVector header = Zeros(36);
    Put(header, 0, "MSCF");
    PutU32(header, 8, 4321);
    header[24] = 0x03;
    header[25] = 0x01;
    auto r = Carve<FileCABAnalyser>(header);
    EXPECT_TRUE(r.matched);
    EXPECT_FALSE(r.analysed);
    EXPECT_EQ(r.typeId, 12);
    EXPECT_EQ(r.size, 4321);

    ByteVector reserved = header;
    reserved[12] = 1;
    ByteVector version = header;
    version[24] = 0x04;
    ByteVector noSize = header;
    PutU32(noSize, 8, 0);
    for (const ByteVector& bad : {reserved, version, noSize}) EXPECT_FALSE(Carve<FileCABAnalyser>(bad).matched);
}

TEST(CabAnalyser, CabinetsOfGcab) {
    QV_SKIP_WITHOUT_TOOLS("gcab");
    qvtest::TempDir dir("cabcarve");
    dir.Write("a.txt", std::string(5000, 'a'));
    dir.Write("b.txt", "bee");
    for (const bool compress : {false, true}) {
        std::vector<std::string> args = {"gcab", "-c", "-n"};
        if (compress) args.push_back("-z");
        args.insert(args.end(), {"out.cab", "a.txt", "b.txt"});
        const auto run = RunIn(dir.path(), args);
        ASSERT_TRUE(run.Ok()) << run.Describe();
        const ByteVector bytes = qvtest::ReadFileBytes(dir / "out.cab");
        const auto r = Carve<FileCABAnalyser>(bytes);
        EXPECT_EQ(r.typeId, 12);
        EXPECT_EQ(r.size, static_cast<std::int64_t>(bytes.size()));
    }
}

TEST(SitAnalyser, ClassicArchiveLengthFromTheHeader) {
    ByteVector header = Zeros(512);
    Put(header, 0, "StuffIt (c)1997-2002 Aladdin Systems, Inc.");
    const auto withLength = [&](std::uint32_t length) {
        ByteVector h = header;
        for (int i = 0; i < 4; ++i) h[84 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
        return h;
    };
    FileSITAnalyser analyser;
    auto r = qvtest::CarveSample(analyser, withLength(150000));
    EXPECT_EQ(r.typeId, 92);
    EXPECT_EQ(r.size, 150000);

    // 2^31 or more counts as beyond ten times the largest carved file; the
    // size found is then cut at the largest carved file.
    qvtest::SetCarvedFileLimit(analyser, 3000000000);  // ten times it is far above 2^31
    r = qvtest::CarveSample(analyser, withLength(0x80000001u));
    EXPECT_EQ(r.size, 3000000000);

    ByteVector other = header;
    other[7] = '?';
    r = qvtest::CarveSample(analyser, other);
    EXPECT_TRUE(r.matched);
    EXPECT_EQ(r.size, 0);
}

TEST(SitAnalyser, StuffItXEndsAtItsEndMarker) {
    const ByteVector marker19 = {0x02, 0xD7, 0x0A, 0x19, 0x98, 0xF6, 0x42, 0x88};
    ByteVector busy(2 * 512, 0x5A);  // two sectors with non-zero ends
    Put(busy, 0, "StuffIt!");

    ByteVector inSector = busy;
    inSector.resize(3 * 512, 0);
    std::copy(marker19.begin(), marker19.end(), inSector.begin() + 2 * 512 + 100);

    // The marker starts in the last 16 bytes of sector 1 and runs into sector 2.
    ByteVector across = busy;
    across.resize(3 * 512, 0);
    ByteVector marker3B = marker19;
    marker3B[3] = 0x3B;
    std::copy(marker3B.begin(), marker3B.end(), across.begin() + 2 * 512 - 6);

    ByteVector broken = inSector;
    broken[2 * 512 + 100 + 4] = 0;

    struct Case {
        const char* what;
        ByteVector sample;
        std::int64_t size;
    } cases[] = {
        {"marker in a zero-ended sector", inSector, 2 * 512 + 100 + 8 + 4},
        {"marker across a sector end", across, 3 * 512},
        {"marker without its second part", broken, 2 * 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileSITAnalyser analyser;
        const auto r = qvtest::CarveSample(analyser, c.sample);
        EXPECT_EQ(r.typeId, 93);
        EXPECT_EQ(r.size, c.size);
        // The record names the sub-type; the tree still finds the analyser by its own.
        EXPECT_EQ(analyser.GetTypeId(), 92);
    }
}

namespace {

ByteVector TarWithTool(const qvtest::TempDir& dir, const std::vector<std::string>& members) {
    std::vector<std::string> args = {"tar", "--format=ustar", "-cf", "out.tar"};
    args.insert(args.end(), members.begin(), members.end());
    fs::remove(dir / "out.tar");
    const auto run = RunIn(dir.path(), args);
    if (!run.Ok()) ADD_FAILURE() << run.Describe();
    return qvtest::ReadFileBytes(dir / "out.tar");
}

std::int64_t Blocks(std::size_t bytes) { return static_cast<std::int64_t>((bytes + 511) / 512 * 512); }

}  // namespace

TEST(TarAnalyser, WalksHeadersToTheFirstZeroBlock) {
    QV_SKIP_WITHOUT_TOOLS("tar");
    qvtest::TempDir dir("tarcarve");
    dir.Write("one.txt", "1");
    dir.Write("big.bin", std::string(3000, 'b'));
    fs::create_directories(dir / "sub");
    struct Case {
        const char* what;
        std::vector<std::string> members;
        std::int64_t size;
    } cases[] = {
        {"a member of 1 byte takes a block", {"one.txt"}, 512 + 512 + 512},
        {"two files, then one zero block", {"one.txt", "big.bin"}, 512 + 512 + 512 + Blocks(3000) + 512},
        {"a directory first ends after its header", {"sub", "one.txt"}, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ByteVector bytes = TarWithTool(dir, c.members);
        const auto r = Carve<FileTARAnalyser>(bytes);
        EXPECT_EQ(r.typeId, 63);
        EXPECT_EQ(r.size, c.size);
    }
    // A size field without octal digits counts as 0: the walk ends after that header.
    ByteVector noDigits(1024, 'x');
    Put(noDigits, 257, "ustar");
    EXPECT_EQ(Carve<FileTARAnalyser>(noDigits).size, 512);
}

namespace {

ByteVector GzipWithTool(const qvtest::TempDir& dir, const std::string& file, const std::string& level) {
    const auto run = RunIn(dir.path(), {"gzip", "-k", "-f", level, file});
    if (!run.Ok()) ADD_FAILURE() << run.Describe();
    return qvtest::ReadFileBytes(dir / (file + ".gz"));
}

}  // namespace

TEST(GzAnalyser, NameAsTextAndSizeToTheZeroEndedSector) {
    QV_SKIP_WITHOUT_TOOLS("gzip", "tar");
    qvtest::TempDir dir("gzcarve");
    // Random text so the stream runs over several sectors.
    std::string text;
    std::uint32_t seed = 7;
    for (int i = 0; i < 6000; ++i) text.push_back(static_cast<char>('a' + (seed = seed * 1103515245 + 12345) % 26));
    dir.Write("notes.txt", text);
    RunIn(dir.path(), {"tar", "--format=ustar", "-cf", "notes.tar", "notes.txt"});

    const ByteVector best = GzipWithTool(dir, "notes.tar", "-9");
    ASSERT_GT(best.size(), 1024u);
    auto r = Carve<FileGZAnalyser>(best, {.after = Zeros(4096)});
    EXPECT_EQ(r.typeId, 31);
    EXPECT_EQ(r.size, Blocks(best.size()));
    EXPECT_EQ(r.extraText, "notes.tar");  // with its type's extension: notes.tar…gz

    EXPECT_TRUE(Carve<FileGZAnalyser>(GzipWithTool(dir, "notes.txt", "-1")).matched);
    EXPECT_FALSE(Carve<FileGZAnalyser>(GzipWithTool(dir, "notes.txt", "-6")).matched);

    // Non-zero slack in the stream's last sector: the next zero-ended one ends it.
    ByteVector slack = best;
    slack.resize(static_cast<std::size_t>(Blocks(best.size())), 0x77);
    ByteVector after(512, 0x77);
    after.resize(4096, 0);
    r = Carve<FileGZAnalyser>(slack, {.after = after});
    EXPECT_EQ(r.size, Blocks(best.size()) + 1024);
}

TEST(GzAnalyser, HeaderFieldsAndTheScanStart) {
    const fs::path sample = qvtest::SharedFixtures() / "exiftool-samples" / "ZIP.gz";
    if (!fs::exists(sample)) GTEST_SKIP() << "shared fixtures not found at " << sample;
    // A short name and comment: the scan starts at sector 1.
    auto r = Carve<FileGZAnalyser>(qvtest::ReadFileBytes(sample), {.after = Zeros(4096)});
    EXPECT_EQ(r.extraText, "test.txt");
    EXPECT_EQ(r.size, 1024);

    // A name that runs on past 20 MiB ends the walk there.
    ByteVector endless = {0x1F, 0x8B, 0x08, 0x08, 0, 0, 0, 0, 0x02, 0x03};
    endless.resize(21 * 1024 * 1024, 'n');
    r = Carve<FileGZAnalyser>(endless);
    EXPECT_EQ(r.size, 0x1400000 + 1);
    EXPECT_EQ(r.extraText.size(), kMaxCarvedTextBytes);
}

namespace {

constexpr std::int64_t kRunDeviceSectors = 3000;

// Sectors of pseudo-random bytes none of which ends in zeros, except
// `zeroEnded`, with a gzip member header at each of `members`.
ByteVector GzipRunDisk(const std::vector<std::int64_t>& members, std::int64_t zeroEnded) {
    ByteVector bytes(static_cast<std::size_t>(kRunDeviceSectors) * 512);
    std::uint32_t seed = 11;
    for (auto& b : bytes) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    for (std::int64_t s = 0; s < kRunDeviceSectors; ++s) bytes[static_cast<std::size_t>(s) * 512 + 511] = 0x5A;
    std::fill_n(bytes.begin() + zeroEnded * 512 + 504, 8, 0);
    const ByteVector header = {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0x02, 0x03};
    for (const std::int64_t m : members) std::copy(header.begin(), header.end(), bytes.begin() + m * 512);
    return bytes;
}

// The walked size of the member at `sector` and the device reads it took.
std::pair<std::int64_t, std::int64_t> WalkMember(FileGZAnalyser& analyser, CMemoryStorageDevice& device,
                                                 std::int64_t sector) {
    CRawFileInfo record;
    record.SetStartSector(sector);
    const std::int64_t before = device.ReadCalls();
    analyser.Analyse(&record, &device);
    return {record.GetSize(), device.ReadCalls() - before};
}

}  // namespace

// Members found one after another inside one walk each give the size a walk
// of their own gives, without reading the sectors walked before again.
TEST(GzAnalyser, AMemberInsideTheLastWalkGoesToItsEndWithoutReadingItAgain) {
    struct Case {
        const char* what;
        std::int64_t largestFile;  // the walk goes up to twice this
        std::vector<std::int64_t> members;
        // The later members lie wholly in sectors walked before, so they
        // take fewer reads (elsewhere the run's first sector is read back).
        bool fewerReads = false;
    };
    const Case cases[] = {
        {"inside a walk that ended in zeros", 200 << 20, {0, 700, 2400, 2500}, true},
        {"a limit cuts the first walk; the next goes on past it", 500 * 512, {0, 700, 1600}},
        {"the member's own limit comes before the run's end", 600 * 512, {0, 1000, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryStorageDevice remembering(GzipRunDisk(c.members, 2500));
        FileGZAnalyser walker;
        qvtest::SetCarvedFileLimit(walker, c.largestFile);
        std::int64_t allReads = 0, allFreshReads = 0;
        for (const std::int64_t member : c.members) {
            SCOPED_TRACE(member);
            CMemoryStorageDevice alone(GzipRunDisk(c.members, 2500));
            FileGZAnalyser fresh;
            qvtest::SetCarvedFileLimit(fresh, c.largestFile);
            const auto [expected, freshReads] = WalkMember(fresh, alone, member);
            const auto [size, reads] = WalkMember(walker, remembering, member);
            EXPECT_EQ(size, expected);
            allReads += reads;
            allFreshReads += freshReads;
        }
        if (c.fewerReads) {
            EXPECT_LT(allReads, allFreshReads);
        }
    }
    // The first member alone, as a reference: up to the end of sector 2500.
    CMemoryStorageDevice device(GzipRunDisk({0, 700}, 2500));
    FileGZAnalyser walker;
    EXPECT_EQ(WalkMember(walker, device, 0).first, 2501 * 512);
    // Sector 1 changed (another device's bytes): the run no longer holds and
    // the member's own walk finds the sector now ending in zeros.
    const auto [second, reads] = WalkMember(walker, device, 700);
    EXPECT_EQ(second, (2501 - 700) * 512);
    EXPECT_LE(reads, 3);
    device.Bytes()[512] ^= 0xFF;
    std::fill_n(device.Bytes().begin() + 2000 * 512 + 504, 8, 0);
    EXPECT_EQ(WalkMember(walker, device, 700).first, (2001 - 700) * 512);
}

namespace {

// A level-0 LZH member header with its stored data.
ByteVector LzhMember(const std::string& name, const std::string& data, std::uint8_t headerSize = 0) {
    ByteVector m = Zeros(2);
    Put(m, 2, "-lh0-");
    PutU32(m, 7, static_cast<std::uint32_t>(data.size()));
    PutU32(m, 11, static_cast<std::uint32_t>(data.size()));
    m.resize(21, 0);
    m.push_back(static_cast<std::uint8_t>(name.size()));
    m.insert(m.end(), name.begin(), name.end());
    m.push_back(0);
    m.push_back(0);  // crc
    m[0] = headerSize ? headerSize : static_cast<std::uint8_t>(m.size() - 2);
    m.resize(2 + m[0], 0);
    m.insert(m.end(), data.begin(), data.end());
    return m;
}

}  // namespace

TEST(LzhAnalyser, WalksMemberHeaders) {
    ByteVector two = LzhMember("a.txt", "alpha");
    const ByteVector second = LzhMember("b.txt", std::string(700, 'b'));
    two.insert(two.end(), second.begin(), second.end());
    const std::size_t members = two.size();
    two.push_back(0);  // the archive's end byte
    auto r = Carve<FileLZHAnalyser>(two);
    EXPECT_EQ(r.typeId, 36);
    EXPECT_EQ(r.size, static_cast<std::int64_t>(members));

    // A header-size byte of 200 moves on by 202 and the packed size.
    r = Carve<FileLZHAnalyser>(LzhMember("c", "data", 200));
    EXPECT_EQ(r.size, 202 + 4);
}

namespace {

// A Photo-Paint header with a block table at 316 of `count` entries, the
// last (or, for a count of 0, the one before the table) pointing at `block`.
ByteVector CptImage(std::uint32_t count, std::uint32_t block) {
    ByteVector b = Zeros(4096);
    Put(b, 0, "CPT9FILE");
    PutU32(b, 40, count);
    PutU32(b, 52, 316);
    PutU32(b, 316 + 8 * count - 8, block);
    return b;
}

}  // namespace

TEST(CptAnalyser, FollowsTheBlockChain) {
    struct Case {
        const char* what;
        ByteVector image;
        std::int64_t size;
    } cases[6];
    // Last block at 600 with a pointer pair at 660: the size from the data at 800.
    cases[0] = {"pointer after the block header", CptImage(2, 600), 1234};
    PutU32(cases[0].image, 660, 800);
    PutU32(cases[0].image, 664, 1);
    PutU32(cases[0].image, 792, 1000);
    PutU32(cases[0].image, 796, 234);
    cases[1] = {"an empty pointer gives the block's start", CptImage(2, 600), 600};
    // A length at D+32 repeated at D+60 moves the pointer pair behind it.
    cases[2] = {"pointer after a repeated length", CptImage(3, 600), 3000};
    PutU32(cases[2].image, 632, 40);
    PutU32(cases[2].image, 660, 40);
    PutU32(cases[2].image, 700, 1200);
    PutU32(cases[2].image, 704, 1);
    PutU32(cases[2].image, 1192, 2000);
    PutU32(cases[2].image, 1196, 1000);
    cases[3] = {"count 0 reads the entry before the table", CptImage(0, 700), 700};
    cases[4] = {"a chain past the device's end", CptImage(2, 600), 0};
    PutU32(cases[4].image, 660, 0x7FFFFFF0);
    PutU32(cases[4].image, 664, 1);
    cases[5] = {"a table past the device's end", CptImage(1, 600), 0};
    PutU32(cases[5].image, 40, 0x10000000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = Carve<FileCPTAnalyser>(c.image, {.after = Zeros(512)});
        EXPECT_TRUE(r.matched);
        EXPECT_EQ(r.typeId, 17);
        EXPECT_EQ(r.size, c.size);
    }
}

namespace {

ByteVector DmgImage(std::size_t trailerAt) {
    ByteVector b(trailerAt, 0x5A);
    Put(b, 0, "BZh11AY&SY");
    ByteVector trailer(512, 0);
    std::fill(trailer.begin(), trailer.begin() + 100, 0x54);
    Put(trailer, 0, "koly");
    b.insert(b.end(), trailer.begin(), trailer.end());
    return b;
}

}  // namespace

TEST(DmgAnalyser, EndsAtTheTrailer) {
    struct Case {
        const char* what;
        std::size_t trailerAt;
        std::int64_t size;
    } cases[] = {
        {"trailer at a sector start", 3 * 512, 3 * 512 + 512},
        {"trailer inside a sector, found looking back", 25 * 512 + 450, 25 * 512 + 450 + 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = Carve<FileDMGAnalyser>(DmgImage(c.trailerAt), {.after = Zeros(8192)});
        EXPECT_EQ(r.typeId, 113);
        EXPECT_EQ(r.size, c.size);
    }
    // Before 10,240 bytes nothing looks back: the scan runs on to the device's end.
    const ByteVector early = DmgImage(3 * 512 + 450);
    const auto r = Carve<FileDMGAnalyser>(early, {.after = Zeros(8192)});
    EXPECT_EQ(r.size, Blocks(early.size()) + 8192);
}
