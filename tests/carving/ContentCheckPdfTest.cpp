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
            {"intact", pdf, ContentVerdict::kWhole},
            {"with incremental updates", updated, ContentVerdict::kWhole},
            {"slack after %%EOF", Followed(pdf, Noise(3000, 1)), ContentVerdict::kWhole},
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

}  // namespace
}  // namespace qvtest
