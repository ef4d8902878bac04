#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/carving/ContentCheckCases.h"

namespace qvtest {
namespace {

std::int64_t Find(const FileBytes& bytes, const std::string& text, bool last = false) {
    const auto at = last ? std::find_end(bytes.begin(), bytes.end(), text.begin(), text.end())
                         : std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    return at - bytes.begin();
}

TEST(ContentCheckPdf, CrossReferenceOffsetsLandOnTheirObjects) {
    const FileBytes pdf = MakePdfSample(4);
    const FileBytes updated = MakePdfSample(4, 2);
    const auto n = static_cast<std::int64_t>(pdf.size());
    const std::int64_t page = Find(pdf, "4 0 obj");
    const std::int64_t stream = Find(pdf, "stream\n") + 50;
    const std::int64_t lastTable = Find(updated, "xref\n", true);
    const std::int64_t firstTable = Find(updated, "xref\n");
    // Another object where the table places this one.
    const FileBytes otherObject = Overwritten(pdf, static_cast<std::size_t>(page), {'7'});
    // Everything after a page moved by a byte: the newest table's place too.
    FileBytes shifted = pdf;
    shifted.insert(shifted.begin() + page, ' ');
    const std::int64_t table = Find(shifted, "xref\n") - 1;
    // The chain's older table changed into something else.
    FileBytes brokenOlder = Overwritten(updated, static_cast<std::size_t>(firstTable), {'x', 'r', 'e', 'X'});
    ExpectCases(
        {
            // Its streams are raw text: their data cannot be verified.
            {"intact", pdf, ContentVerdict::kStructureOnly},
            {"with incremental updates", updated, ContentVerdict::kStructureOnly},
            {"zero padding after %%EOF", Followed(pdf, Zeros(3000)), ContentVerdict::kStructureOnly},
            {"another file's bytes after %%EOF", Followed(pdf, Noise(3000, 1)), ContentVerdict::kStructureOnly, n, n},
            {"a cluster of zeros in a stream's data", Overwritten(pdf, static_cast<std::size_t>(stream), Zeros(300)),
             ContentVerdict::kStructureOnly},
            {"another object where one is placed", otherObject, ContentVerdict::kBroken, page, page},
            {"objects and table shifted", shifted, ContentVerdict::kBroken, table, table},
            {"a foreign cluster over objects", Overwritten(pdf, static_cast<std::size_t>(page), Noise(512, 2)),
             ContentVerdict::kBroken, page, page + 512},
            {"cut before its end", Cut(pdf, pdf.size() - 3), ContentVerdict::kBroken, n - 3, n - 3},
            {"cut in the middle", Cut(pdf, pdf.size() / 2), ContentVerdict::kBroken, n / 2, n / 2},
            {"the older table of an updated file broken", brokenOlder, ContentVerdict::kBroken, firstTable, firstTable},
            {"an update's table cut off", Cut(updated, static_cast<std::size_t>(lastTable) + 10), ContentVerdict::kBroken,
             lastTable + 10, lastTable + 10},
            // Its entries are compressed in the stream: the objects are not
            // all checked, so it tells nothing.
            {"newest section a cross-reference stream", MakePdfSample(4, 1, true), ContentVerdict::kNotChecked},
        },
        "PDF");
}

// The decimal digits at `at` replaced by `value`, zero-padded to their width.
FileBytes NumberReplaced(FileBytes bytes, std::int64_t at, std::int64_t value) {
    auto p = static_cast<std::size_t>(at);
    std::size_t width = 0;
    while (p + width < bytes.size() && bytes[p + width] >= '0' && bytes[p + width] <= '9') ++width;
    std::string digits = std::to_string(value);
    EXPECT_LE(digits.size(), width);
    digits.insert(0, width - std::min(width, digits.size()), '0');
    return Overwritten(std::move(bytes), p, FileBytes(digits.begin(), digits.end()));
}

// With deflated streams every byte is verified: the stream's data through
// zlib (its Adler-32), the rest through the tables.
TEST(ContentCheckPdf, DeflatedStreamsVerifyTheWholeFile) {
    const FileBytes pdf = MakePdfSample(4, 0, false, true);
    const FileBytes updated = MakePdfSample(4, 2, false, true);
    const auto n = static_cast<std::int64_t>(pdf.size());
    const std::int64_t stream = Find(pdf, "stream\n") + 7;
    ExpectCases(
        {
            {"intact", pdf, ContentVerdict::kWhole},
            {"with incremental updates", updated, ContentVerdict::kWhole},
            {"zero padding after %%EOF", Followed(pdf, Zeros(3000)), ContentVerdict::kWhole},
            {"another file's bytes after %%EOF", Followed(pdf, Noise(3000, 1)), ContentVerdict::kStructureOnly, n, n},
            {"a byte of a stream's data changed", Flipped(pdf, static_cast<std::size_t>(stream) + 40),
             ContentVerdict::kBroken, stream, stream},
        },
        "PDF");
}

// The newest revision decides; every revision's table is followed, each
// once, up to a number of revisions no real file has.
TEST(ContentCheckPdf, EveryRevisionFromTheLastStartxref) {
    const FileBytes forty = MakePdfSample(3, 40, false, true);
    const FileBytes many = MakePdfSample(3, 300, false, true);
    const FileBytes one = MakePdfSample(3, 1, false, true);
    // The last 72 % zeros from a cluster's start: an older revision's
    // startxref is the last one left.
    const std::size_t zeroFrom = forty.size() * 28 / 100 / 512 * 512;
    const std::int64_t olderEnd = Find(Cut(forty, zeroFrom), "%%EOF\n", true) + 6;
    // The newest table's /Prev pointed at that table itself.
    const std::int64_t newest = Find(one, "\nxref\n", true) + 1;
    const std::int64_t prev = Find(one, "/Prev ", true) + 6;
    // The first entry in use placed at offset 0.
    const std::int64_t entry = Find(one, "0000000000 65535 f\r\n") + 20;
    const FileBytes atZero = Overwritten(one, static_cast<std::size_t>(entry), {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0'});
    ExpectCases(
        {
            {"40 updates, the last 72 % zeros", Overwritten(forty, zeroFrom, Zeros(forty.size() - zeroFrom)),
             ContentVerdict::kBroken, olderEnd, olderEnd},
            {"a /Prev pointing at its own table", NumberReplaced(one, prev, newest), ContentVerdict::kBroken, newest,
             newest},
            {"an entry in use at offset 0", atZero, ContentVerdict::kBroken, 0, 0},
            {"40 updates", forty, ContentVerdict::kWhole},
            {"300 updates", many, ContentVerdict::kWhole},
        },
        "PDF");
}

}  // namespace
}  // namespace qvtest
