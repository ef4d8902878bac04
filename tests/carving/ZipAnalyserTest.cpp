#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "carving/analysers/archive/FileZIPAnalyser.h"
#include "carving/analysers/archive/ZipRecord.h"
#include "engine/ScanSettings.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/carving/CarveSample.h"
#include "tests/carving/ZipBuilder.h"
#include "tests/support/Fixtures.h"
#include "tests/support/HostileImages.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace fs = std::filesystem;
using qvtest::BuildZip;
using qvtest::ZipArchive;
using qvtest::ZipMember;

namespace {

qvtest::CarveResult Carve(const std::vector<std::uint8_t>& sample, const qvtest::CarveOptions& options = {}) {
    FileZIPAnalyser analyser;
    return qvtest::CarveSample(analyser, sample, options);
}

ZipArchive ThreeStored() {
    return {{{"a.txt", "first member"}, {"b.txt", std::string(100, 'b')}, {"c.txt", "third"}}, ""};
}

std::vector<std::uint8_t> Bytes(std::size_t count, std::uint8_t value) { return std::vector<std::uint8_t>(count, value); }

}  // namespace

TEST(ZipAnalyser, SizesFromTheRecordWalk) {
    ZipArchive commented = ThreeStored();
    commented.comment = std::string(30, 'C');
    ZipArchive memberComment = ThreeStored();
    memberComment.members[0].comment = "a member comment";
    ZipArchive descriptor = ThreeStored();
    descriptor.members[0].dataDescriptor = true;
    ZipArchive longDescriptor = descriptor;
    longDescriptor.members[1].data = std::string(650, 'b');  // the archive ends before the last 16 bytes of sector 1
    ZipArchive laterMethod = ThreeStored();
    laterMethod.members[2].method = 99;
    ZipArchive laterMethod12 = ThreeStored();
    laterMethod12.members[1].method = 12;
    struct Case {
        const char* what;
        ZipArchive archive;
        std::size_t size;
    } cases[] = {
        {"three stored members", ThreeStored(), BuildZip(ThreeStored()).size()},
        {"end record comment", commented, BuildZip(commented).size()},
        {"member comment", memberComment, BuildZip(memberComment).size()},
        // The local header gives no size: the walk stops at the first data,
        // and the end record, found after it, ends the archive.
        {"data descriptor", descriptor, BuildZip(descriptor).size()},
        {"data descriptor, two sectors", longDescriptor, BuildZip(longDescriptor).size()},
        // A member the walk cannot step over ends it; the end record after
        // it closes the archive all the same.
        {"method 99 later", laterMethod, BuildZip(laterMethod).size()},
        {"method 12 later", laterMethod12, BuildZip(laterMethod12).size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Zeros after the sample: the sector the walk ends in ends in zeros.
        const auto r = Carve(BuildZip(c.archive), {.after = Bytes(4096, 0)});
        ASSERT_TRUE(r.matched);
        EXPECT_EQ(r.typeId, 72);
        EXPECT_EQ(r.size, static_cast<std::int64_t>(c.size));
        EXPECT_EQ(r.extraText, c.archive.members[0].name);
    }
}

TEST(ZipAnalyser, BrokenFirstHeaderGivesNoSize) {
    ZipArchive method12 = ThreeStored();
    method12.members[0].method = 12;
    ZipArchive longName = ThreeStored();
    longName.members[0].name = std::string(1041, 'n');
    for (const ZipArchive& archive : {method12, longName}) {
        FileZIPAnalyser analyser;
        const auto r = qvtest::CarveSample(analyser, BuildZip(archive));
        EXPECT_TRUE(r.matched);
        EXPECT_TRUE(r.analysed);
        EXPECT_EQ(r.size, 0);
    }
    EXPECT_EQ(IsZipRecord(BuildZip(method12)), 0);
    ZipArchive longest = ThreeStored();
    longest.members[0].name = std::string(1040, 'n');
    EXPECT_EQ(IsZipRecord(BuildZip(longest)), 1);
}

TEST(ZipAnalyser, TailRuleExtendsOverSectorsWithoutZeroEnds) {
    // A member written with a data descriptor and no end record to find: the
    // walk stops in the archive and the sectors after it decide.
    const std::vector<std::uint8_t> zip = BuildZip({{{"a.txt", "x", 0, true}}, "", false});
    // The rest of the archive's sector and three sectors more end in non-zero
    // bytes; the fifth sector ends in sixteen zeros and is counted whole.
    std::vector<std::uint8_t> sample = zip;
    sample.resize(4 * 512, 0xAA);
    std::vector<std::uint8_t> fifth(512, 0xAA);
    std::fill(fifth.end() - 16, fifth.end(), 0);
    sample.insert(sample.end(), fifth.begin(), fifth.end());
    auto r = Carve(sample, {.after = Bytes(4096, 0xAA)});
    EXPECT_EQ(r.size, 5 * 512);

    // A zero-ended last word but non-zero bytes before it does not stop the run.
    sample.resize(4 * 512);
    std::vector<std::uint8_t> notQuite(512, 0xAA);
    std::fill(notQuite.end() - 4, notQuite.end(), 0);
    sample.insert(sample.end(), notQuite.begin(), notQuite.end());
    sample.insert(sample.end(), fifth.begin(), fifth.end());
    r = Carve(sample, {.after = Bytes(4096, 0xAA)});
    EXPECT_EQ(r.size, 6 * 512);

    // Non-zero ends for longer than the extension: it stops one sector past it.
    sample = zip;
    sample.resize(512, 0xAA);
    r = Carve(sample, {.after = Bytes(6 * 1024 * 1024, 0xAA)});
    EXPECT_EQ(r.size, static_cast<std::int64_t>(FileZIPAnalyser::kTailExtension + 512));

    // The device ends first: the size stops at its end.
    r = Carve(sample, {.after = Bytes(3 * 512, 0xAA)});
    EXPECT_EQ(r.size, 4 * 512);
}

TEST(ZipAnalyser, SubTypeFromMemberNames) {
    const std::string epub = "application/epub+zip";
    struct Case {
        const char* what;
        std::vector<ZipMember> members;
        int type;
    } cases[] = {
        {"docx", {{"[Content_Types].xml", "<Types/>"}, {"word/_rels/document.xml.rels", "r"}}, 73},
        {"xlsx", {{"[Content_Types].xml", "<Types/>"}, {"xl/_rels/workbook.xml.rels", "r"}}, 74},
        {"pptx", {{"[Content_Types].xml", "<Types/>"}, {"ppt/_rels/presentation.xml.rels", "r"}}, 75},
        {"xlsx then a word part",
         {{"[Content_Types].xml", "t"}, {"xl/_rels/workbook.xml.rels", "r"}, {"word/x.xml", "w"}},
         73},
        {"docProps first, word part", {{"docProps/app.xml", "a"}, {"wordy.xml", "w"}}, 73},
        {"a short word name is not enough", {{"docProps/app.xml", "a"}, {"word", "w"}}, 72},
        {"epub", {{"mimetype", epub}, {"META-INF/container.xml", "c"}}, 114},
        {"odt stays zip", {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", "c"}}, 72},
        {"a doc name turns the iWork and EPUB rules off", {{"mydocs/readme.txt", "r"}, {"mimetype", epub}}, 72},
        {"keynote", {{"Index/Slide1.iwa", "s"}, {"buildVersionHistory.plist", "<string>numbers-trunk"}}, 111},
        {"keynote xml", {{"index.apxl", "s"}, {"Data/numbers/x", "n"}}, 111},
        {"numbers folder", {{"Index/Tables/numbers/t.iwa", "t"}}, 112},
        {"numbers history", {{"buildVersionHistory.plist", "<array><string>numbers-trunk"}}, 112},
        {"pages history", {{"buildVersionHistory.plist", "<array><string>pages-trunk"}}, 110},
        {"history of neither", {{"buildVersionHistory.plist", "<array/>"}}, 112},
        {"pages stylesheet", {{"Index/DocumentStylesheet.iwa", "..imported-paragraph-style-1"}}, 110},
        {"other stylesheet", {{"Index/DocumentStylesheet.iwa", "cell-style"}}, 112},
        {"pages is not turned into epub", {{"buildVersionHistory.plist", "<string>pages-trunk"}, {"mimetype", epub}}, 110},
        {"cdr", {{"content/riffData.cdr", "RIFF"}, {"mimetype", epub}}, 13},
        {"office wins over cdr", {{"[Content_Types].xml", "t"}, {"content/riffData.cdr", "RIFF"}}, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = Carve(BuildZip({c.members, ""}), {.after = Bytes(1024, 0)});
        EXPECT_EQ(r.typeId, c.type);
    }
}

TEST(ZipAnalyser, CentralHeadersCountWithTheOfficeFlagOnly) {
    // Only a central header names the relations part: an empty first member's
    // local header is followed by a central directory (and end record) that
    // name another member.
    ZipArchive names{{{"word/_rels/document.xml.rels", "r"}}, ""};
    const std::vector<std::uint8_t> directory = BuildZip(names);
    const std::size_t localLength = qvtest::ZipMemberOffset(names, 1);
    const auto localThenDirectory = [&](const ZipMember& member) {
        const ZipArchive one{{member}, ""};
        std::vector<std::uint8_t> bytes = BuildZip(one);
        bytes.resize(qvtest::ZipMemberOffset(one, 1));
        bytes.insert(bytes.end(), directory.begin() + static_cast<std::ptrdiff_t>(localLength), directory.end());
        return bytes;
    };
    EXPECT_EQ(Carve(localThenDirectory({"[Content_Types].xml", ""}), {.after = Bytes(1024, 0)}).typeId, 73);
    EXPECT_EQ(Carve(localThenDirectory({"readme.txt", ""}), {.after = Bytes(1024, 0)}).typeId, 72);
}

TEST(ZipAnalyser, FirstTextIsTheFirstMemberMadeAFileName) {
    auto r = Carve(BuildZip({{{"dir/a.txt", "a"}}, ""}), {.after = Bytes(1024, 0)});
    EXPECT_EQ(r.extraText, "dir_a.txt");
    // An archive that starts at its central directory has no first member.
    ZipArchive archive{{{"dir/a.txt", "a"}}, ""};
    const std::vector<std::uint8_t> whole = BuildZip(archive);
    const std::vector<std::uint8_t> directory(whole.begin() + static_cast<std::ptrdiff_t>(qvtest::ZipMemberOffset(archive, 1)),
                                              whole.end());
    r = Carve(directory, {.after = Bytes(1024, 0)});
    EXPECT_EQ(r.size, static_cast<std::int64_t>(directory.size()));
    EXPECT_EQ(r.extraText, "");
}

namespace {

// The archive without its end record, so that the walk alone decides.
std::vector<std::uint8_t> WithoutEndRecord(std::vector<std::uint8_t> zip) {
    zip.resize(zip.size() - 22);
    return zip;
}

}  // namespace

TEST(ZipAnalyser, RecordsRunningPastTheDeviceEndEndTheWalk) {
    // A member whose stored size points far past the device's end, and a
    // central header whose comment does: the walk ends before each, so no size
    // reaches past the device.
    ZipArchive hugeMember = ThreeStored();
    hugeMember.members[1].sizeField = 0xFFFFFF00;
    const std::vector<std::uint8_t> local = WithoutEndRecord(BuildZip(hugeMember));
    auto r = Carve(local, {.after = Bytes(512, 0)});
    EXPECT_EQ(r.size, static_cast<std::int64_t>(qvtest::ZipMemberOffset(hugeMember, 1)));
    EXPECT_TRUE(r.cut);  // without its end record, not known whole

    ZipArchive archive = ThreeStored();
    std::vector<std::uint8_t> central = WithoutEndRecord(BuildZip(archive));
    const std::size_t firstCentral = qvtest::ZipMemberOffset(archive, 3);
    central[firstCentral + 32] = 0xFF;  // comment length 0xFFFF: beyond the device's end
    central[firstCentral + 33] = 0xFF;
    r = Carve(central, {.after = Bytes(512, 0)});
    EXPECT_EQ(r.size, static_cast<std::int64_t>(firstCentral));

    // The first record itself runs past the end: nothing is walked, the tail
    // rule finds zeros at the end of sector 0.
    ZipArchive hugeFirst = ThreeStored();
    hugeFirst.members[0].sizeField = 0xFFFFFFF0;
    r = Carve(WithoutEndRecord(BuildZip(hugeFirst)), {.after = Bytes(512, 0)});
    EXPECT_EQ(r.size, 0);
    EXPECT_EQ(r.extraText, "a.txt");
    // With its end record the archive is whole: the end record closes it.
    EXPECT_EQ(Carve(BuildZip(hugeFirst), {.after = Bytes(512, 0)}).size, static_cast<std::int64_t>(BuildZip(hugeFirst).size()));
}

namespace {

struct ToolZip {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // in archive order
    int type;
};

// Writes the files and zips them in order, without wildcards and extra
// fields, with the options given besides.
std::vector<std::uint8_t> ZipWithTool(const qvtest::TempDir& dir, const ToolZip& z, const std::string& level,
                                      const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"zip", "-q", "-X", "-nw", level};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back((dir / "out.zip").string());
    for (const auto& [name, text] : z.files) {
        dir.Write(name, text);
        args.push_back(name);
    }
    fs::remove(dir / "out.zip");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    const auto run = qvtest::RunTool(args);
    fs::current_path(cwd);
    if (!run.Ok()) ADD_FAILURE() << run.Describe();
    return qvtest::ReadFileBytes(dir / "out.zip");
}

}  // namespace

TEST(ZipAnalyser, ArchivesOfTheZipTool) {
    QV_SKIP_WITHOUT_TOOLS("zip");
    const std::string xml(3000, 'x');
    const ToolZip cases[] = {
        {"plain", {{"a.txt", "alpha"}, {"sub/b.txt", xml}}, 72},
        {"docx",
         {{"[Content_Types].xml", "<Types/>"}, {"_rels/.rels", xml}, {"word/_rels/document.xml.rels", xml},
          {"word/document.xml", xml}},
         73},
        {"xlsx",
         {{"[Content_Types].xml", "<Types/>"}, {"xl/_rels/workbook.xml.rels", xml}, {"xl/workbook.xml", xml}},
         74},
        {"pptx",
         {{"[Content_Types].xml", "<Types/>"}, {"ppt/_rels/presentation.xml.rels", xml}, {"ppt/slides/s1.xml", xml}},
         75},
        {"odt",
         {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", xml}, {"META-INF/manifest.xml", xml}},
         72},
        {"epub", {{"mimetype", "application/epub+zip"}, {"META-INF/container.xml", xml}, {"OEBPS/c.xhtml", xml}}, 114},
    };
    qvtest::TempDir dir("zipcarve");
    for (const ToolZip& z : cases) {
        for (const std::string level : {"-0", "-9"}) {
            SCOPED_TRACE(std::string(z.what) + " " + level);
            const std::vector<std::uint8_t> bytes = ZipWithTool(dir, z, level);
            ASSERT_FALSE(bytes.empty());
            const auto r = Carve(bytes);
            EXPECT_EQ(r.typeId, z.type);
            EXPECT_EQ(r.size, static_cast<std::int64_t>(bytes.size()));
            EXPECT_EQ(r.extraText, z.files[0].first);
        }
    }
}

// Archives the zip tool writes with ZIP64 records (its sizes in the extra
// fields, a ZIP64 end record and locator before the end record): carved to
// their end record whatever follows, and not taken as cut.
TEST(ZipAnalyser, Zip64ArchivesEndAtTheirEndRecord) {
    QV_SKIP_WITHOUT_TOOLS("zip");
    const ToolZip archives[] = {
        {"one member", {{"a.txt", "alpha\n"}}, 72},
        {"three members", {{"a.txt", "alpha"}, {"sub/b.txt", std::string(3000, 'x')}, {"c.txt", "gamma"}}, 72},
        {"docx", {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", std::string(3000, 'x')}}, 73},
    };
    struct Behind {
        const char* what;
        std::vector<std::uint8_t> after;
    } behinds[] = {
        {"old data", Bytes(4096, 0xAA)},
        {"zeros", Bytes(4096, 0)},
        {"another archive", BuildZip(ThreeStored())},
    };
    qvtest::TempDir dir("zip64carve");
    for (const ToolZip& z : archives) {
        for (const std::string level : {"-0", "-9"}) {
            const std::vector<std::uint8_t> made = ZipWithTool(dir, z, level, {"-fz"});
            ASSERT_FALSE(made.empty());
            // Whatever the ZIP64 end record's own size field says (44, all
            // the writers put there; 200,000,000; 52, extensible data that
            // is not there), the record ends where its locator stands.
            const std::uint8_t end64[] = {'P', 'K', 6, 6};
            const auto field = std::search(made.begin(), made.end(), std::begin(end64), std::end(end64)) - made.begin() + 4;
            ASSERT_LT(static_cast<std::size_t>(field) + 8, made.size());
            for (const std::uint32_t size : {44u, 200000000u, 52u})
            for (const Behind& b : behinds) {
                std::vector<std::uint8_t> bytes = made;
                for (int i = 0; i < 4; ++i) bytes[field + i] = static_cast<std::uint8_t>(size >> (8 * i));
                SCOPED_TRACE(std::string(z.what) + " " + level + ", " + b.what + ", size field " + std::to_string(size));
                // The rest of the archive's sector holds old data.
                std::vector<std::uint8_t> sample = bytes;
                sample.resize((bytes.size() + 511) / 512 * 512, 0xAA);
                const auto r = Carve(sample, {.after = b.after});
                EXPECT_EQ(r.typeId, z.type);
                EXPECT_EQ(r.size, static_cast<std::int64_t>(bytes.size()));
                EXPECT_FALSE(r.cut);
            }
        }
    }
}

TEST(ZipAnalyser, SharedSamples) {
    const fs::path dir = qvtest::SharedFixtures() / "exiftool-samples";
    if (!fs::exists(dir / "ZIP.zip")) GTEST_SKIP() << "shared fixtures not found at " << dir;
    struct Case {
        const char* file;
        int type;
        const char* text;
    } cases[] = {
        {"ZIP.zip", 72, "test.txt"},
        {"OOXML.docx", 73, "[Content_Types].xml"},
        // Written with data descriptors: the end record, found past them, ends it.
        {"OpenDoc.ods", 72, "mimetype"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<std::uint8_t> bytes = qvtest::ReadFileBytes(dir / c.file);
        const auto r = Carve(bytes);
        EXPECT_EQ(r.typeId, c.type);
        EXPECT_EQ(r.size, static_cast<std::int64_t>(bytes.size()));
        EXPECT_EQ(r.extraText, c.text);
    }
}

TEST(ZipAnalyser, AnArchiveEndsWhereTheNextBegins) {
    const std::vector<std::uint8_t> next = BuildZip(ThreeStored());
    const ZipArchive two{{{"a.txt", "first member"}, {"b.txt", std::string(700, 'b')}}, ""};
    const std::vector<std::uint8_t> first = BuildZip(two);
    const auto then = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The first archive without its end record: its members and directory.
    std::vector<std::uint8_t> noEnd = first;
    noEnd.resize(first.size() - 22);
    // An archive the walk cannot finish (a data descriptor, no end record),
    // then non-zero bytes to the end of its sector.
    ZipArchive open = two;
    open.members[0].dataDescriptor = true;
    open.centralDirectory = false;
    std::vector<std::uint8_t> filled = BuildZip(open);
    filled.resize((filled.size() + 511) / 512 * 512, 0xAA);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> sample;
        std::size_t size;
    } cases[] = {
        {"the end record closes the archive", then(first, next), first.size()},
        {"a local header after the directory begins another archive", then(noEnd, next), noEnd.size()},
        {"the tail stops at a sector that begins another archive", then(filled, next), filled.size()},
    };
    for (const Case& c : cases) {
        // Non-zero bytes after: a size past the first archive would show.
        EXPECT_EQ(Carve(c.sample, {.after = Bytes(4096, 0xAA)}).size, static_cast<std::int64_t>(c.size)) << c.what;
    }
}

TEST(ZipAnalyser, EndsAtItsEndRecordWhateverFollowsIt) {
    ZipArchive commented = ThreeStored();
    commented.comment = std::string(30, 'C');
    ZipArchive descriptors = ThreeStored();
    for (ZipMember& m : descriptors.members) m.dataDescriptor = true;
    ZipArchive descriptorsCommented = descriptors;
    descriptorsCommented.comment = "made by a card's camera";
    ZipArchive longer = ThreeStored();
    longer.members[1].data = std::string(4000, 'b');
    ZipArchive longerDescriptors = longer;
    longerDescriptors.members[1].dataDescriptor = true;
    // A record that looks like an end record inside a member's data, but
    // whose directory does not end where it stands, is passed over.
    ZipArchive decoy = descriptors;
    decoy.members[1].data = std::string("PK\x05\x06", 4) + std::string(60, 'd');
    // ZIP64 archives: walked to their end record, or with data descriptors
    // found by it through its ZIP64 end record and locator.
    ZipArchive zip64 = longer;
    zip64.zip64 = true;
    ZipArchive zip64Descriptors = longerDescriptors;
    zip64Descriptors.zip64 = true;
    zip64Descriptors.comment = "made by a card's camera";
    struct Case {
        const char* what;
        ZipArchive archive;
    } cases[] = {
        {"stored members", ThreeStored()},
        {"end record comment", commented},
        {"data descriptors", descriptors},
        {"data descriptors and a comment", descriptorsCommented},
        {"several sectors", longer},
        {"several sectors, a data descriptor", longerDescriptors},
        {"an end record's signature in the data", decoy},
        {"ZIP64", zip64},
        {"ZIP64, a data descriptor and a comment", zip64Descriptors},
    };
    // Behind the archive: the rest of its sector and the next one hold old
    // data (no zero ends), then another archive begins.
    std::vector<std::uint8_t> behind(1024, 0xAA);
    const std::vector<std::uint8_t> next = BuildZip(ThreeStored());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> archive = BuildZip(c.archive);
        std::vector<std::uint8_t> sample = archive;
        sample.resize((archive.size() + 511) / 512 * 512 + behind.size(), 0xAA);
        sample.insert(sample.end(), next.begin(), next.end());
        const auto r = Carve(sample, {.after = Bytes(4096, 0xAA)});
        EXPECT_EQ(r.typeId, 72);
        EXPECT_EQ(r.size, static_cast<std::int64_t>(archive.size()));
    }
}

// The end record searched load by load: wherever it lies against the ends of
// the walk's loads (128 sectors each), the archive ends with it; a sector of
// zeros before it ends the search (free space after a cut archive).
TEST(ZipAnalyser, EndRecordFoundAcrossTheWalksLoads) {
    constexpr std::size_t kLoad = 128 * 512;
    // Descriptors, and a second member sized so that the end record starts
    // `at` bytes from the archive's start.
    const auto endAt = [](std::size_t at, const std::string& comment) {
        ZipArchive archive = ThreeStored();
        for (ZipMember& m : archive.members) m.dataDescriptor = true;
        archive.comment = comment;
        const std::size_t without = BuildZip(archive).size() - 22 - comment.size();
        archive.members[1].data = std::string(100 + at - without, 'b');
        return BuildZip(archive);
    };
    struct Case {
        const char* what;
        std::size_t at;
        std::string comment;
    } cases[] = {
        {"signature across the first load's end", kLoad - 2, ""},
        {"signature at the second load's start", kLoad, ""},
        {"record across the first load's end", kLoad - 10, "a comment"},
        {"record in the third load", 2 * kLoad + 700, "x"},
    };
    std::vector<std::uint8_t> behind(1024, 0xAA);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> archive = endAt(c.at, c.comment);
        ASSERT_EQ(archive.size(), c.at + 22 + c.comment.size());
        std::vector<std::uint8_t> sample = archive;
        sample.resize((archive.size() + 511) / 512 * 512 + behind.size(), 0xAA);
        EXPECT_EQ(Carve(sample, {.after = Bytes(4096, 0xAA)}).size, static_cast<std::int64_t>(archive.size()));
    }
    // A sector of zeros in the second member's data, before the end record:
    // the search stops there and the archive is sized by its sectors.
    std::vector<std::uint8_t> cut = endAt(kLoad + 3000, "");
    std::fill(cut.begin() + kLoad + 1024, cut.begin() + kLoad + 1536, 0);
    EXPECT_LE(Carve(cut, {.after = Bytes(4096, 0xAA)}).size, static_cast<std::int64_t>(kLoad + 1536));
}

// Archives that the walk cannot finish, one after another on a device: each
// end-record search runs over the same bytes to the same free space, and
// one analyser reads them once for all (the walks' bytes are charged to the
// session's budget), sizing every archive as an analyser of its own would.
TEST(ZipAnalyser, EndRecordSearchesOfOneScanReadTheirBytesOnce) {
    constexpr std::size_t kArchives = 16;
    constexpr std::size_t kEach = 8 * 512;    // an archive's share of the device
    constexpr std::size_t kRun = 2u << 20;    // old data after them, then free space
    // Cut archives (a member with a data descriptor, no directory), then one
    // whole archive whose end record lies in the bytes every search reads.
    ZipArchive cut{{{"part.bin", std::string(3000, 'p'), 0, true}}, ""};
    cut.centralDirectory = false;
    ZipArchive whole = ThreeStored();
    for (ZipMember& m : whole.members) m.dataDescriptor = true;
    std::vector<std::uint8_t> image;
    std::vector<std::int64_t> starts;
    for (std::size_t i = 0; i < kArchives; ++i) {
        starts.push_back(static_cast<std::int64_t>(image.size() / 512));
        const std::vector<std::uint8_t> archive = BuildZip(i + 1 < kArchives ? cut : whole);
        image.insert(image.end(), archive.begin(), archive.end());
        image.resize((i + 1) * kEach, 0xAA);
    }
    image.resize(image.size() + kRun, 0xAA);
    image.resize(image.size() + 4096, 0);
    const auto deviceBytes = static_cast<std::int64_t>(image.size());
    CMemoryStorageDevice device(std::move(image));
    const CarveLimits limits{ScanSettings::kDefaultMaxCarvedFileSize, deviceBytes};

    FileZIPAnalyser shared;
    shared.Session().Begin(limits);
    const std::uint64_t budget = shared.Session().WalkBudgetLeft();
    for (const std::int64_t start : starts) {
        SCOPED_TRACE(start);
        FileZIPAnalyser own;
        own.Session().Begin(limits);
        const auto alone = qvtest::CarveOnDevice(own, device, start);
        const auto r = qvtest::CarveOnDevice(shared, device, start);
        EXPECT_EQ(r.size, alone.size);
        EXPECT_EQ(r.typeId, alone.typeId);
        EXPECT_GT(r.size, 0);
        EXPECT_FALSE(shared.Session().WasCut(start));  // no walk ran out of budget
    }
    EXPECT_EQ(qvtest::CarveOnDevice(shared, device, starts.back()).size, static_cast<std::int64_t>(BuildZip(whole).size()));
    // Read once: the run and the archives, and a little more for the sectors
    // each search begins with.
    EXPECT_LT(budget - shared.Session().WalkBudgetLeft(), 2 * kRun);
}

// A local header and an end record in every sector (the records close no
// archive: each claims the start of the sector before, where no central
// header is): the searches of all the archives read each sector about once,
// and size each archive as an analyser of its own would.
TEST(ZipAnalyser, EndRecordsInEverySectorAreReadOnceForAllArchives) {
    constexpr std::uint64_t kSectors = 2048;  // 1 MiB
    std::vector<std::uint8_t> image = qvtest::MakeHostileImage(qvtest::HostileImage::ZipEnds, kSectors);
    image.resize(image.size() + 4096, 0);
    const auto deviceBytes = static_cast<std::int64_t>(image.size());
    CMemoryStorageDevice device(std::move(image));
    const CarveLimits limits{ScanSettings::kDefaultMaxCarvedFileSize, deviceBytes};
    FileZIPAnalyser shared;
    shared.Session().Begin(limits);
    const std::uint64_t budget = shared.Session().WalkBudgetLeft();
    for (std::int64_t start = 0; start < static_cast<std::int64_t>(kSectors); start += 97) {
        SCOPED_TRACE(start);
        FileZIPAnalyser own;
        own.Session().Begin(limits);
        const auto alone = qvtest::CarveOnDevice(own, device, start);
        EXPECT_EQ(qvtest::CarveOnDevice(shared, device, start).size, alone.size);
    }
    for (std::int64_t start = 0; start < static_cast<std::int64_t>(kSectors); ++start) {
        qvtest::CarveOnDevice(shared, device, start);
        ASSERT_FALSE(shared.Session().WasCut(start)) << start;
    }
    EXPECT_LT(budget - shared.Session().WalkBudgetLeft(), 4 * static_cast<std::uint64_t>(deviceBytes));
}

TEST(ZipAnalyser, OfficeDocumentsWhateverTheirFirstMember) {
    const std::string xml = "<?xml version=\"1.0\"?><x/>";
    const auto members = [&](std::vector<std::string> names, bool descriptors) {
        std::vector<ZipMember> list;
        for (const std::string& n : names) list.push_back({n, xml, 0, descriptors});
        return list;
    };
    struct Case {
        const char* what;
        std::vector<std::string> names;
        bool descriptors;
        int type;
    } cases[] = {
        {"docx, relations first", {"_rels/.rels", "[Content_Types].xml", "word/document.xml", "word/styles.xml"}, false, 73},
        {"xlsx, relations first", {"_rels/.rels", "xl/workbook.xml", "[Content_Types].xml"}, false, 74},
        {"pptx, relations first", {"_rels/.rels", "[Content_Types].xml", "ppt/presentation.xml"}, false, 75},
        // Names past the first data descriptor come from the central directory.
        {"docx with data descriptors", {"_rels/.rels", "[Content_Types].xml", "word/document.xml"}, true, 73},
        {"xlsx with data descriptors", {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml"}, true, 74},
        {"content types alone", {"_rels/.rels", "[Content_Types].xml", "media/a.png"}, false, 72},
        {"a word folder without content types", {"readme.txt", "word/list.txt"}, false, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> archive = BuildZip({members(c.names, c.descriptors), ""});
        const auto r = Carve(archive, {.after = Bytes(4096, 0xAA)});
        EXPECT_EQ(r.typeId, c.type);
        EXPECT_EQ(r.size, static_cast<std::int64_t>(archive.size()));
    }
}
