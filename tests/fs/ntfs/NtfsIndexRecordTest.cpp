/*
 * Checks which NTFS index records are accepted, on hand-built images that are sound until a table
 * row breaks one thing. Validation takes the on-disk form and must leave it as given, while the
 * entry walk and the field getters work on an image whose stride ends have been put back first.
 * The last test covers plain position arithmetic and needs no record.
 */
#include "fs/ntfs/NtfsIndexRecord.h"

#include "tests/fs/ntfs/NtfsDeepTestRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace ntfstest;

namespace {

// A file reference holds the record number in its low 48 bits and the sequence number in the top
// 16, so this is record 5, sequence 5, and kParent + 1 is record 6.
constexpr std::uint64_t kParent = 5 | (std::uint64_t{5} << 48);

TEST(NtfsIndexRecord, ValidationTable) {
    struct Case { const char* what; std::function<ByteVec()> make; bool valid; };
    // The sizes at 28 and 32 count from offset 24, and entries begin at 24 + 40 = 64. The single
    // keyed entry is 96 bytes long, so 40 + 96 + 8 bytes in use end 8 bytes into the last entry.
    const Case cases[] = {
        {"one directory", [] { return IndexRecord({{kParent, 4096, 100}, {kParent, 0, 0}}); }, true},
        {"only the last entry", [] { return IndexRecord({}); }, true},
        {"two parent directories", [] { return IndexRecord({{kParent, 4096, 100}, {kParent + 1, 4096, 10}}); }, false},
        {"same record, other sequence", [] { return IndexRecord({{kParent, 4096, 100}, {5 | (std::uint64_t{6} << 48), 1, 1}}); }, false},
        {"real size above allocated", [] { return IndexRecord({{kParent, 4096, 100}, {kParent, 10, 11}}); }, false},
        {"sub-node entry is not checked", [] { return IndexRecord({{kParent, 4096, 100}, {99, 0, 1, 1}}); }, true},
        {"torn stride", [] { auto r = IndexRecord({{kParent, 1, 1}}); r[7 * 512 + 510] ^= 1; return r; }, false},
        {"bad magic", [] { auto r = IndexRecord({{kParent, 1, 1}}); r[0] = 'J'; return r; }, false},
        {"count not matching the allocated bytes", [] { auto r = IndexRecord({{kParent, 1, 1}}); Put32(r, 32, 2048 - 24); return r; }, false},
        {"in use above allocated", [] { auto r = IndexRecord({{kParent, 1, 1}}); Put32(r, 28, 5000); return r; }, false},
        {"usa offset 39", [] { auto r = IndexRecord({{kParent, 1, 1}}); Put16(r, 4, 39); return r; }, false},
        {"entry length running past the record",
         [] { auto r = IndexRecord({{kParent, 1, 1}}); Put16(r, 64 + 8, 0xFFF0); return r; }, false},
        {"entry length 0", [] { auto r = IndexRecord({{kParent, 1, 1}}); Put16(r, 64 + 8, 0); return r; }, false},
        {"entry shorter than its 16-byte header",
         [] { auto r = IndexRecord({{kParent, 1, 1}}); Put16(r, 64 + 8, 8); return r; }, false},
        {"keyed entry too short for its sizes",
         [] { auto r = IndexRecord({{kParent, 1, 1}}); Put16(r, 64 + 8, 24); return r; }, false},
        {"last entry cut by the bytes in use",
         [] { auto r = IndexRecord({{kParent, 1, 1}}); Put32(r, 28, 40 + 96 + 8); return r; }, false},
    };
    for (const auto& c : cases) {
        ByteVec r = c.make();
        const ByteVec before = r;
        EXPECT_EQ(ValidateNTFSIndexRecord(r), c.valid) << c.what;
        EXPECT_EQ(r, before) << c.what << ": the caller's bytes are left as given";
    }
}

TEST(NtfsIndexRecord, ValidationNeverWritesToTheCallersBytes) {
    // Comparing the bytes before and after, as the table test does, would miss a fixup that is
    // applied and then undone.
    ReadOnlyBytes r(IndexRecord({{kParent, 4096, 100}}));
    ASSERT_TRUE(r.Ok());
    EXPECT_TRUE(ValidateNTFSIndexRecord(r.Span()));
}

TEST(NtfsIndexRecord, EntryWalkStaysInsideTheBuffer) {
    // Fixed-up image cut short: the walk must end at the buffer's end, and an
    // entry that would reach past it fails.
    ByteVec r = IndexRecord({{kParent, 10, 1}, {kParent, 10, 1}});
    ASSERT_TRUE(ApplyNTFSIndexFixup(r));
    ASSERT_TRUE(CheckNTFSIndexEntries(r));
    EXPECT_EQ(GetNTFSIndexFirstParent(r), 5);
    EXPECT_EQ(GetNTFSIndexVcn(r), 3);
    EXPECT_EQ(GetNTFSIndexLsn(r), 777);
    // The second entry spans bytes 160 to 255, so a cut at 200 leaves 40 of its 96 bytes.
    ByteVec cut(r.begin(), r.begin() + 64 + 96 + 40);
    EXPECT_FALSE(CheckNTFSIndexEntries(cut));
    ByteVec farOffset = r;
    // The entry offset also counts from 24: 24 + 4090 = 4114 lies past the image's 4096 bytes.
    Put32(farOffset, 24, 4090);
    EXPECT_FALSE(CheckNTFSIndexEntries(farOffset));
    // Six bytes after offset 64 cannot hold a 16-byte entry header, so there is no parent to
    // report and the getter answers -1.
    ByteVec tiny(r.begin(), r.begin() + 70);
    EXPECT_FALSE(CheckNTFSIndexEntries(tiny));
    EXPECT_EQ(GetNTFSIndexFirstParent(tiny), -1);
}

TEST(NtfsIndexRecord, UnitPositions) {
    struct Case { std::int64_t position, expected, base, unit; bool at; };
    // A match needs position = base + expected * unit, so 1024 fits unit 3 and 1025 does not. Unit
    // 0 is refused, and so is INT64_MIN, from which the base cannot be subtracted without
    // overflow.
    const Case cases[] = {
        {1000 + 3 * 8, 3, 1000, 8, true}, {1000 + 3 * 8 + 1, 3, 1000, 8, false}, {1000, 0, 1000, 8, true},
        {992, -1, 1000, 8, true}, {1000 + 16, 3, 1000, 8, false}, {5, 0, 5, 0, false},
        {INT64_MIN, 0, 1, 8, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAtNTFSUnitPosition(c.position, c.expected, c.base, c.unit), c.at) << c.position << " " << c.unit;
}

}  // namespace
