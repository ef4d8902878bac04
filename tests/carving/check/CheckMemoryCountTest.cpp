// Every check counts what it holds against the checks' one memory budget:
// under a budget smaller than what a file's check holds (a ZIP's members, a
// PDF's table, a TIFF's directories, a progressive JPEG's coefficients) the
// file is not checked, for memory, never called damaged; under the whole
// budget the same file checks as it always did, and every share comes back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "carving/check/CheckedBytes.h"
#include "engine/content/CheckMemory.h"
#include "tests/carving/check/SharedCheckMemory.h"
#include "tests/carving/ContentCheckCases.h"
#include "tests/support/ContentSamples.h"

namespace {

using qvtest::FileBytes;

constexpr std::uint64_t kSmallBudget = std::uint64_t{1} << 20;

// A ZIP of `count` empty stored members.
FileBytes ManyMembersZip(int count) {
    std::vector<qvtest::ZipSampleMember> members;
    members.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) members.push_back({"m" + std::to_string(i), "", false});
    return qvtest::MakeZipSample(members);
}

// A PDF of one page (its contents deflated, so its check verifies them)
// and `fillers` more small objects, all in one table.
FileBytes HugeTablePdf(int fillers) {
    const std::string packed = qvtest::Deflated("BT (a page) Tj ET");
    std::vector<std::string> bodies{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        "<< /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream",
    };
    for (int i = 0; i < fillers; ++i) bodies.push_back("<< /N " + std::to_string(i) + " >>");
    return qvtest::MakePdfOf(bodies);
}

// A little-endian TIFF whose first directory names the next, `count` of
// them in a chain, each of one entry.
FileBytes ChainedDirectoriesTiff(int count) {
    FileBytes b = {'I', 'I', 42, 0};
    auto put16 = [&b](std::uint32_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    put32(8);
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::uint32_t>(b.size());
        put16(1);
        put16(256);  // the image's width, one SHORT
        put16(3);
        put32(1);
        put32(1);
        put32(i + 1 < count ? at + 18 : 0);
    }
    return b;
}

struct MemoryCase {
    std::string name;
    std::function<FileBytes()> make;
    ContentVerdict verdict;  // under the whole budget
};

TEST_F(SharedCheckMemory, AFileWhoseCheckHoldsMoreThanTheBudgetIsNotCheckedForMemory) {
    const std::vector<MemoryCase> cases = {
        {"a ZIP of many members", [] { return ManyMembersZip(40000); }, ContentVerdict::kWhole},
        {"a PDF of a huge table", [] { return HugeTablePdf(60000); }, ContentVerdict::kWhole},
        {"a TIFF of many directories", [] { return ChainedDirectoriesTiff(20000); }, ContentVerdict::kStructureOnly},
        {"a progressive JPEG", [] { return qvtest::MakeJpegSample(640, 480, true); }, ContentVerdict::kWhole},
    };
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FileBytes file = c.make();
        memory_.SetTotal(total_);
        EXPECT_EQ(qvtest::CheckBytes(file).verdict, c.verdict);
        EXPECT_EQ(memory_.Held(), 0u);
        memory_.SetTotal(kSmallBudget);
        const ContentCheckResult small = qvtest::CheckBytes(file);
        EXPECT_EQ(small.verdict, ContentVerdict::kNotChecked);
        EXPECT_EQ(ContentNotCheckedText(small, false), kNeedsMoreMemoryWhy);
        EXPECT_EQ(memory_.Held(), 0u);
    }
}

}  // namespace
