// Files made to crash a content check or to cost it memory and time, and
// intact shapes the checks once called damaged. Each check ends with an
// honest word within its bounds: broken where the bytes say so (a loop, a
// size past the file's end), not checked where the decode would pass the
// check's memory or work, whole where the file is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "carving/check/CheckedBytes.h"
#include "carving/check/InflateRun.h"
#include "carving/check/JpegCheck.h"
#include "carving/check/PdfCheck.h"
#include "carving/check/TiffCheck.h"
#include "carving/check/ZipCheck.h"
#include "tests/carving/ContentCheckCases.h"
#include "tests/support/HostileContent.h"

namespace qvtest {
namespace {

std::size_t Find(const FileBytes& bytes, const std::string& text, std::size_t from = 0) {
    const auto at = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), text.begin(), text.end());
    return static_cast<std::size_t>(at - bytes.begin());
}

std::uint32_t Le32At(const FileBytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
void SetLe32(FileBytes& b, std::size_t at, std::uint32_t v) { PutLe(b, at, v, 4); }

// The work a check did and the verdict it gave, run on its format's check
// directly so the counter can be read.
struct CheckRun {
    ContentCheckResult result;
    std::uint64_t spent;
    std::uint64_t bound;
};
CheckRun CheckDirectly(const FileBytes& bytes, ContentCheckResult (*check)(CheckedBytes&)) {
    MemoryContentSource source(bytes);
    CheckedBytes checked(source, nullptr);
    CheckRun run{check(checked), checked.Spent(), checked.WorkBound()};
    return run;
}

// ---- TIFF ----

// A directory of two entries, the last cut after its count (a LONG pair,
// whose offset field is missing).
FileBytes TiffCutAfterCount() {
    FileBytes b{'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0};
    AppendLe(b, 256, 2);
    AppendLe(b, 3, 2);
    AppendLe(b, 1, 4);
    AppendLe(b, 100, 4);
    AppendLe(b, 273, 2);
    AppendLe(b, 4, 2);
    AppendLe(b, 2, 4);
    return b;
}

// The sample's one directory named again as its own next directory.
FileBytes TiffNextIsItself() {
    FileBytes b = MakeTiffSample(1, false);
    const std::size_t count = b[8] | (b[9] << 8);
    SetLe32(b, 8 + 2 + count * 12, 8);
    return b;
}

TEST(ContentCheckHostile, TiffDirectoriesEndWithinTheirBounds) {
    ExpectCases(
        {
            {"a last entry cut after its count", TiffCutAfterCount(), ContentVerdict::kBroken, 30, 30},
            {"a next directory that is itself", TiffNextIsItself(), ContentVerdict::kBroken},
            {"directories that name each other, 16,384 offsets each", MakeFanOutTiff(64, 16384, true),
             ContentVerdict::kBroken},
            {"sub-directories named by many, each walked once", MakeFanOutTiff(32, 64, false), ContentVerdict::kStructureOnly},
            {"one sub-directory entry of 1,048,576 zero offsets", MakeSubIfdZerosTiff(1, 1u << 20),
             ContentVerdict::kStructureOnly},
        },
        "TIFF");
}

// A 4.2 MB TIFF of 512 directories each naming the next ones and a million
// zeros, and one of 100 sub-directory entries of a million zeros each: a walk
// that kept every offset held gigabytes; these end at the work bound.
TEST(ContentCheckHostile, TiffOffsetsPastTheWorkBoundAreNotChecked) {
    for (const FileBytes& tiff : {MakeFanOutTiff(512, 1u << 20, false), MakeSubIfdZerosTiff(100, 1u << 20)}) {
        const CheckRun run = CheckDirectly(tiff, CheckTiff);
        EXPECT_EQ(run.result.verdict, ContentVerdict::kNotChecked);
        EXPECT_GT(run.spent, run.bound);
    }
}

// ---- ZIP ----

// One member whose ZIP64 sizes say 2^63 - 1: stored, or a deflate stream
// (one stored block of "hello") that ends.
FileBytes Zip64Lie(std::uint16_t method) {
    const std::string name = "a.txt";
    const FileBytes data = method == 0 ? FileBytes{'h', 'e', 'l', 'l', 'o'}
                                       : FileBytes{0x01, 5, 0, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o'};
    constexpr std::uint64_t kLie = 0x7FFFFFFFFFFFFFFFull;
    auto header = [&](FileBytes& out, bool central) {
        AppendLe(out, central ? 0x02014B50 : 0x04034B50, 4);
        if (central) AppendLe(out, 45, 2);
        AppendLe(out, 45, 2);
        AppendLe(out, 0, 2);
        AppendLe(out, method, 2);
        AppendLe(out, 0, 4);
        AppendLe(out, 0x3610A686, 4);  // CRC-32 of "hello"
        AppendLe(out, 0xFFFFFFFF, 4);
        AppendLe(out, 0xFFFFFFFF, 4);
        AppendLe(out, name.size(), 2);
        AppendLe(out, 20, 2);
        if (central) out.insert(out.end(), 14, 0);  // comment, disk, attributes, offset 0
        out.insert(out.end(), name.begin(), name.end());
        AppendLe(out, 1, 2);
        AppendLe(out, 16, 2);
        AppendLe(out, kLie, 8);
        AppendLe(out, kLie, 8);
    };
    FileBytes out;
    header(out, false);
    out.insert(out.end(), data.begin(), data.end());
    const std::size_t directory = out.size();
    header(out, true);
    AppendLe(out, 0x06054B50, 4);
    AppendLe(out, 0, 4);
    AppendLe(out, 1, 2);
    AppendLe(out, 1, 2);
    AppendLe(out, out.size() - 12 - directory, 4);
    AppendLe(out, directory, 4);
    AppendLe(out, 0, 2);
    return out;
}

std::vector<ZipSampleMember> ThreeMembers() {
    return {{"AndroidManifest.xml", SampleText(30000, 1), true, false},
            {"res/raw.bin", SampleText(7000, 2), false, false},
            {"classes.dex", SampleText(12000, 3), true, false}};
}

// A signing block of `pairs` ID-value pairs put between the last member and
// the directory (the end record's directory offset moved past it); with
// `lengthsAgree` false its two lengths differ.
FileBytes WithSigningBlock(FileBytes zip, int pairs, bool lengthsAgree) {
    FileBytes pairBytes;
    for (int i = 0; i < pairs; ++i) {
        const FileBytes value = Noise(300 + 50 * static_cast<std::size_t>(i), static_cast<std::uint32_t>(i + 7));
        AppendLe(pairBytes, 4 + value.size(), 8);
        AppendLe(pairBytes, 0x7109871A + static_cast<std::uint32_t>(i), 4);
        pairBytes.insert(pairBytes.end(), value.begin(), value.end());
    }
    const std::uint64_t length = pairBytes.size() + 8 + 16;
    FileBytes block;
    AppendLe(block, length, 8);
    block.insert(block.end(), pairBytes.begin(), pairBytes.end());
    AppendLe(block, lengthsAgree ? length : length + 8, 8);
    const std::string magic = "APK Sig Block 42";
    block.insert(block.end(), magic.begin(), magic.end());
    const std::size_t directory = Find(zip, "PK\x01\x02");
    zip.insert(zip.begin() + static_cast<std::ptrdiff_t>(directory), block.begin(), block.end());
    const std::size_t end = Find(zip, "PK\x05\x06");
    SetLe32(zip, end + 16, Le32At(zip, end + 16) + static_cast<std::uint32_t>(block.size()));
    return zip;
}

// The central headers put in the order `order` (indexes of their members).
FileBytes WithDirectoryOrder(const FileBytes& zip, const std::vector<std::size_t>& order) {
    std::vector<std::size_t> starts;
    for (std::size_t p = Find(zip, "PK\x01\x02"); p < zip.size(); p = Find(zip, "PK\x01\x02", p + 4)) starts.push_back(p);
    starts.push_back(Find(zip, "PK\x05\x06"));
    FileBytes out(zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(starts.front()));
    for (std::size_t i : order)
        out.insert(out.end(), zip.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                   zip.begin() + static_cast<std::ptrdiff_t>(starts[i + 1]));
    out.insert(out.end(), zip.begin() + static_cast<std::ptrdiff_t>(starts.back()), zip.end());
    return out;
}

TEST(ContentCheckHostile, ZipSizesAndShapes) {
    const FileBytes zip = MakeZipSample(ThreeMembers());
    ExpectCases(
        {
            {"a stored member whose ZIP64 sizes say 2^63 - 1", Zip64Lie(0), ContentVerdict::kBroken},
            {"a deflated member whose ZIP64 sizes say 2^63 - 1", Zip64Lie(8), ContentVerdict::kBroken},
            // Its pairs are walked, not verified: the members' CRCs are
            // checked, the block's bytes are not.
            {"a signing block before the directory", WithSigningBlock(zip, 3, true), ContentVerdict::kStructureOnly},
            {"a signing block whose lengths differ", WithSigningBlock(zip, 3, false), ContentVerdict::kBroken},
            {"a directory in another order than the members", WithDirectoryOrder(zip, {2, 0, 1}),
             ContentVerdict::kWhole},
            {"a directory listing a member twice", WithDirectoryOrder(zip, {0, 1, 1}), ContentVerdict::kBroken},
            {"32 MiB of zeros deflated", MakeZipOfZeros(std::uint64_t{32} << 20), ContentVerdict::kWhole},
        },
        "ZIP");
}

// The inflated bytes are the work: past the bound the member is not inflated
// on (256 MiB of zeros deflated into a quarter of a megabyte).
TEST(ContentCheckHostile, InflateStopsAtTheWorkBound) {
    const FileBytes bomb = MakeZipOfZeros(std::uint64_t{256} << 20);
    const CheckRun run = CheckDirectly(bomb, CheckZip);
    EXPECT_EQ(run.result.verdict, ContentVerdict::kNotChecked);
    EXPECT_EQ(run.bound, CheckedBytes::kBaseWork + CheckedBytes::kWorkPerByte * bomb.size());
    EXPECT_GT(run.spent, run.bound);
    const FileBytes small = MakeZipOfZeros(std::uint64_t{16} << 20);
    const CheckRun counted = CheckDirectly(small, CheckZip);
    EXPECT_EQ(counted.result.verdict, ContentVerdict::kWhole);
    EXPECT_EQ(counted.spent, kInflatedByteWork * (std::uint64_t{16} << 20));
}

// ---- PDF ----

// A PDF of `objects` tiny objects ("null" each), listed by one table.
FileBytes PdfOfTinyObjects(int objects) {
    std::string pdf = "%PDF-1.4\n";
    std::string table = "xref\n0 " + std::to_string(objects + 1) + "\n0000000000 65535 f\r\n";
    for (int i = 1; i <= objects; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", pdf.size());
        table += line;
        // A catalogue and its empty page tree, the rest nulls.
        const std::string body = i == 1 ? "<</Type/Catalog/Pages 2 0 R>>" : i == 2 ? "<</Type/Pages/Kids[]>>" : "null";
        pdf += std::to_string(i) + " 0 obj\n" + body + "\nendobj\n";
    }
    const std::size_t at = pdf.size();
    pdf += table + "trailer\n<< /Size " + std::to_string(objects + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(at) + "\n%%EOF\n";
    return FileBytes(pdf.begin(), pdf.end());
}

// Each object's text is searched for its stream only up to its "endobj",
// and the search is counted as work: 20,000 objects of 20 bytes once made
// a search of 8 KiB each, hundreds of times the file, none of it counted.
TEST(ContentCheckHostile, PdfObjectsAreSearchedToTheirEndOnly) {
    constexpr int kObjects = 20000;
    const FileBytes pdf = PdfOfTinyObjects(kObjects);
    const CheckRun run = CheckDirectly(pdf, CheckPdf);
    EXPECT_EQ(run.result.verdict, ContentVerdict::kWhole);
    // At least "N 0 obj\nnull\n" an object, at most the file once.
    EXPECT_GE(run.spent, std::uint64_t{kObjects} * 12);
    EXPECT_LE(run.spent, pdf.size());
}

// ---- JPEG ----

TEST(ContentCheckHostile, JpegDecodesWithinMemoryAndWork) {
    ExpectCases(
        {
            {"a progressive 256 x 256 of 883 scans", MakeZeroProgressiveJpeg(256, 256, 63, 13), ContentVerdict::kWhole},
            {"a progressive 2048 x 2048 of two scans", MakeZeroProgressiveJpeg(2048, 2048, 1, 0),
             ContentVerdict::kWhole},
            // 722 MB of coefficients.
            {"a progressive 19,000 x 19,000", MakeZeroProgressiveJpeg(19000, 19000, 1, 0), ContentVerdict::kNotChecked},
            {"a height given in a DNL marker", MakeJpegHeightInDnl(64, 48), ContentVerdict::kNotChecked},
        },
        "JPEG");
}

// Each scan's blocks are counted: a progressive decode spends its blocks
// times its scans, and a larger decode (58 million blocks from 30 KB: a
// 2048 x 2048 of 883 scans) stops at the bound.
TEST(ContentCheckHostile, JpegScansCountTheirBlocks) {
    const FileBytes jpeg = MakeZeroProgressiveJpeg(256, 256, 63, 13);
    const CheckRun run = CheckDirectly(jpeg, CheckJpeg);
    EXPECT_EQ(run.result.verdict, ContentVerdict::kWhole);
    const std::uint64_t blockScans = 32 * 32 * (1 + 63 * 14);
    EXPECT_GE(run.spent, blockScans * 32);
    EXPECT_LE(run.spent, blockScans * 32 * 2);
    const CheckRun many = CheckDirectly(MakeZeroProgressiveJpeg(2048, 2048, 63, 13), CheckJpeg);
    EXPECT_EQ(many.result.verdict, ContentVerdict::kNotChecked);
    EXPECT_GT(many.spent, many.bound);
}

FileBytes Repeated(const FileBytes& piece, int times) {
    FileBytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

// A file of several pictures one after another (a multi-picture JPEG) is one
// file: its pieces share one work bound, and past the most pieces followed
// the bytes are not checked (a bound says nothing of them).
TEST(ContentCheckHostile, PiecesOfOneFileShareItsBounds) {
    // About 116 million units of work each, under one file's bound, four of
    // them over it.
    const FileBytes costly = MakeZeroProgressiveJpeg(512, 512, 63, 13);
    const FileBytes small = MakeJpegSample(16, 16, false);
    ExpectCases(
        {
            {"one costly picture", costly, ContentVerdict::kWhole},
            {"four costly pictures", Repeated(costly, 4), ContentVerdict::kNotChecked},
            {"64 small pictures", Repeated(small, 64), ContentVerdict::kWhole},
            {"65 small pictures", Repeated(small, 65), ContentVerdict::kNotChecked},
        },
        "JPEG");
}

}  // namespace
}  // namespace qvtest
