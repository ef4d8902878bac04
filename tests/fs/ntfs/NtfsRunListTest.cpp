/*
 * Checks how NTFS mapping pairs, the packed run lists of non-resident attributes, become extents
 * and what is done with those extents. The tests start with raw pair bytes, go on to run lists
 * that translate between VCN and LCN, then to whole FILE records built in memory, and end with
 * removing clusters mapped twice. Extents are written {lcn, vcn, length}, with LCN -1 for a sparse
 * run. Most tests loop over a table whose `what` text names the failing case. The sector size is
 * process-wide state, so the test that changes it also puts it back.
 */
#include "engine/MappingPairs.h"
#include "fs/ntfs/NtfsClustersReadOnce.h"
#include "fs/ntfs/NtfsDataRuns.h"
#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsRunList.h"

#include "tests/fs/ntfs/NtfsTestRecords.h"

#include <gtest/gtest.h>

using namespace ntfstest;

namespace {

// A header byte holds the size of the length field in its low half and of the offset field in its
// high half. 0x21 thus announces one length byte and two offset bytes: 0x10 clusters, offset
// 0x0100. A list holding just the terminator is valid, while an empty buffer is not, because the 0
// byte has to lie inside the bytes.
TEST(NtfsMappingPairs, CheckRefusesWideFieldsAndMissingTerminator) {
    struct Case { const char* what; ByteVec pairs; bool ok; };
    const Case cases[] = {
        {"two pairs", {0x11, 0x30, 0x60, 0x21, 0x10, 0x00, 0x01, 0x00}, true},
        {"only a terminator", {0x00}, true},
        {"empty: the terminator is not inside", {}, false},
        {"length field of 5 bytes", {0x05, 1, 2, 3, 4, 5, 0}, false},
        {"offset field of 5 bytes", {0x50, 1, 2, 3, 4, 5, 0}, false},
        {"header 0x80", {0x80, 0}, false},
        {"no terminator", {0x11, 0x30, 0x60}, false},
        {"terminator just outside", {0x11, 0x30, 0x60}, false},
        {"4-byte fields", {0x44, 1, 0, 0, 0, 2, 0, 0, 0, 0}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckNTFSMappingPairs(c.pairs), c.ok) << c.what;
}

TEST(NtfsMappingPairs, OneWalkServesBothReadersAndOnlyTheFieldWidthAndEndDiffer) {
    // The packed run lists of saved results take fields of up to 8 bytes and
    // may end with the bytes; a run list on a volume takes at most 4 and must
    // end with a 0 byte.
    struct Case {
        const char* what;
        ByteVec pairs;
        MappingPairsWalk packed;  // the walk with 8-byte fields
        bool ntfs;                // CheckNTFSMappingPairs
    };
    const Case cases[] = {
        {"4-byte fields", {0x44, 1, 0, 0, 0, 2, 0, 0, 0, 0}, MappingPairsWalk::ZeroByte, true},
        {"5-byte length field", {0x05, 1, 2, 3, 4, 5, 0}, MappingPairsWalk::ZeroByte, false},
        {"8-byte delta field", {0x81, 1, 1, 2, 3, 4, 5, 6, 7, 8, 0}, MappingPairsWalk::ZeroByte, false},
        {"9-byte field", {0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}, MappingPairsWalk::Malformed, false},
        {"ends with the bytes", {0x11, 0x30, 0x60}, MappingPairsWalk::EndOfBytes, false},
        {"pair cut by the end", {0x22, 0x01}, MappingPairsWalk::Malformed, false},
    };
    for (const auto& c : cases) {
        int runs = 0;
        EXPECT_EQ(WalkMappingPairs(c.pairs, kWidestMappingPairField, [&runs](const DataRun&) { ++runs; }), c.packed)
            << c.what;
        // This decoder reports Terminator both for a 0 byte and for bytes that simply run out
        // between pairs, so only the Malformed cases may differ.
        EXPECT_EQ(DecodeMappingPairsTo(c.pairs, [](const DataRun&) {}) == MappingPairsEnd::Terminator,
                  c.packed != MappingPairsWalk::Malformed)
            << c.what;
        EXPECT_EQ(CheckNTFSMappingPairs(c.pairs), c.ntfs) << c.what;
        // The same walk limited to the volume's field width, with no visitor, must agree with
        // CheckNTFSMappingPairs: any result but ZeroByte is a refusal.
        EXPECT_EQ(WalkMappingPairs(c.pairs, kNtfsWidestRunField, {}) == MappingPairsWalk::ZeroByte, c.ntfs) << c.what;
        if (c.packed == MappingPairsWalk::ZeroByte) {
            EXPECT_EQ(runs, 1) << c.what;
        }
    }
}

// Each offset is a signed little-endian step from the last real LCN, and VCNs add up from 0. So
// 0x60 followed by a step of 0x0100 gives 0x160, and 0x9C is -100, taking 1000 to 900. A run
// without an offset field is sparse: it advances the VCN but not the LCN, so 0x40, sparse, +0x10
// ends at 0x50.
TEST(NtfsMappingPairs, DecodeGivesExtentsWithRelativeOffsets) {
    struct Case { const char* what; ByteVec pairs; std::vector<NtfsExtent> extents; };
    const Case cases[] = {
        {"two pairs", {0x11, 0x30, 0x60, 0x21, 0x10, 0x00, 0x01, 0x00}, {{0x60, 0, 0x30}, {0x160, 0x30, 0x10}}},
        {"sparse keeps the running LCN", {0x11, 0x08, 0x40, 0x01, 0x10, 0x11, 0x04, 0x10, 0x00},
         {{0x40, 0, 8}, {-1, 8, 0x10}, {0x50, 0x18, 4}}},
        {"3-byte offset 0x800000 is negative", {0x31, 0x01, 0x00, 0x00, 0x80, 0x00}, {{-8388608, 0, 1}}},
        {"negative one-byte step", {0x21, 0x10, 0xE8, 0x03, 0x11, 0x08, 0x9C, 0x00}, {{1000, 0, 16}, {900, 16, 8}}},
        {"pair cut by the end stops the list", {0x11, 0x02, 0x05, 0x22, 0x01}, {{5, 0, 2}}},
        {"field wider than 8 bytes stops the list", {0x11, 0x02, 0x05, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}, {{5, 0, 2}}},
    };
    for (const auto& c : cases) {
        CNTFSRunList list;
        // Runs decoded before a bad pair stay in the list here, unlike CNTFSRunList::Decode, which
        // leaves it empty.
        DecodeNTFSDataRuns(c.pairs, list);
        EXPECT_EQ(list.Extents(), c.extents) << c.what;
    }
}

TEST(NtfsRunList, MapsVcnAndLcnThroughExtents) {
    CNTFSRunList list;
    ASSERT_TRUE(list.Decode(ByteVec{0x11, 0x08, 0x40, 0x01, 0x10, 0x11, 0x04, 0x10, 0x00}));
    struct Case { std::int64_t vcn, lcn; };
    // The probes sit on both sides of the extent borders: VCNs 0 to 7 map from 0x40, 8 to 0x17 are
    // sparse, 0x18 to 0x1B map from 0x50, and 0x1C is past the end.
    for (const Case c : {Case{0, 0x40}, Case{7, 0x47}, Case{8, -1}, Case{0x17, -1}, Case{0x18, 0x50},
                         Case{0x1B, 0x53}, Case{0x1C, -1}, Case{-1, -1}})
        EXPECT_EQ(list.VcnToLcn(c.vcn), c.lcn) << c.vcn;
    EXPECT_EQ(list.LcnToVcn(0x52), 0x1A);
    EXPECT_EQ(list.LcnToVcn(0x48), -1);
    EXPECT_TRUE(list.ContainsLcn(0x40));
    // Sparse clusters count towards the total, giving 28.
    EXPECT_EQ(list.GetTotalClusters(), 8 + 0x10 + 4);
    EXPECT_EQ(SumNTFSMappingPairLengths(ByteVec{0x11, 0x08, 0x40, 0x01, 0x10, 0x11, 0x04, 0x10, 0x00}), 8 + 0x10 + 4);

    CNTFSRunList failed;
    // An extent is put in first, so that the empty list below shows Decode dropped the old
    // contents too.
    failed.Append({1, 2, 3});
    EXPECT_FALSE(failed.Decode(ByteVec{0x05, 0}));
    EXPECT_TRUE(failed.IsEmpty()) << "pairs failing the check leave the list empty";

    CNTFSRunList appended;
    // The second argument is the VCN the decoded runs start at. LCN steps start from 0 again in
    // each call, so the next list lands at 0x10 and not at 0x30.
    ASSERT_TRUE(appended.AppendDecoded(ByteVec{0x11, 0x04, 0x20, 0x00}, 100));
    ASSERT_TRUE(appended.AppendDecoded(ByteVec{0x11, 0x02, 0x10, 0x00}, 0));
    appended.SortByVcn();
    EXPECT_EQ(appended.Extents(), (std::vector<NtfsExtent>{{0x10, 0, 2}, {0x20, 100, 4}}));
}

// A record with one non-resident $DATA.
ByteVec RecordWithData(const ByteVec& pairs, std::int64_t clusters, std::int64_t dataSize) {
    // The cluster count only sets the highest VCN. The pairs are stored as given, so a case can
    // make the two disagree.
    return ntfstest::RecordWithData(u"$MFT", pairs, clusters, dataSize);
}

// Bytes per cluster come from the data size over the clusters, then are divided by the sector size
// and rounded up to a power of two. With 3000 bytes missing, 62536 / 16 is about 3908 bytes, or
// 7.6 sectors, which becomes 8. One cluster of 1 MiB would be 2048 sectors: the call succeeds but
// gives 0.
TEST(NtfsClusterEstimate, RoundsToPowersOfTwoAndGuardsTheDivisor) {
    SetNTFSSectorSize(0);
    struct Case { const char* what; ByteVec image; bool ok; std::uint8_t spc; };
    const Case cases[] = {
        {"8 sectors", RecordWithData({0x11, 0x10, 0x04, 0x00}, 16, 16 * 4096), true, 8},
        {"not a whole cluster rounds up", RecordWithData({0x11, 0x10, 0x04, 0x00}, 16, 16 * 4096 - 3000), true, 8},
        {"3 sectors rounds to 4", RecordWithData({0x11, 0x10, 0x04, 0x00}, 16, 16 * 1536), true, 4},
        {"beyond 128 sectors", RecordWithData({0x11, 0x01, 0x04, 0x00}, 1, 1 << 20), true, 0},
        {"lengths not covering the VCN span", RecordWithData({0x11, 0x10, 0x04, 0x00}, 20, 16 * 4096), false, 0},
        {"no $DATA: no divisor", [] { RecordBuilder b; FileNameSpec f; f.name = u"x"; b.FileName(f); return b.Disk(); }(), false, 0},
        {"resident $DATA", [] { RecordBuilder b; b.Resident(0x80, ByteVec{1}); return b.Disk(); }(), false, 0},
    };
    for (const auto& c : cases) {
        // No case expects 99, so the check also proves that a failing call writes 0.
        std::uint8_t spc = 99;
        EXPECT_EQ(EstimateNTFSSectorsPerCluster(ntfs::Bytes(c.image), spc), c.ok) << c.what;
        EXPECT_EQ(spc, c.spc) << c.what;
    }
    // The checks up to the reset must stay EXPECT: a failed ASSERT would return early and leave
    // 4096 set for later tests.
    SetNTFSSectorSize(4096);
    std::uint8_t spc = 0;
    EXPECT_TRUE(EstimateNTFSSectorsPerCluster(ntfs::Bytes(RecordWithData({0x11, 0x10, 0x04, 0x00}, 16, 16 * 4096)), spc));
    EXPECT_EQ(spc, 1) << "the process-wide sector size divides";
    SetNTFSSectorSize(0);
}

// The named stream comes first, so its run at 0x70 or its size of 1 would show up if it were not
// skipped.
TEST(NtfsRecordDataRuns, SkipsNamedStreamsAndKeepsFirstDataSize) {
    RecordBuilder b;
    NonResident named;
    named.name = u"ads";
    named.pairs = {0x11, 0x01, 0x70, 0x00};
    named.allocated = 4096;
    named.dataSize = 1;
    b.Data(named);
    NonResident first;
    first.pairs = {0x11, 0x02, 0x20, 0x00};
    first.highestVcn = 1;
    first.allocated = 5 * 4096;  // sizes are the whole attribute's, kept in its first extent
    first.dataSize = 8000;
    b.Data(first);
    NonResident second;
    second.pairs = {0x11, 0x03, 0x40, 0x00};
    // This extent continues at VCN 2, yet its pairs start from LCN 0 again, hence 0x40 and not
    // 0x60. Its data size stays 0 and must not replace the 8000.
    second.lowestVcn = 2;
    second.highestVcn = 4;
    b.Data(second);
    ByteVec r = b.Disk();
    CNTFSRunList list;
    std::int64_t firstSize = 0;
    ASSERT_TRUE(DecodeNTFSRecordDataRuns(ntfs::Bytes(r), list, true, &firstSize));
    EXPECT_EQ(list.Extents(), (std::vector<NtfsExtent>{{0x20, 0, 2}, {0x40, 2, 3}}));
    EXPECT_EQ(firstSize, 8000);

    // A $DATA of length 0 ends the walk and makes the record's runs unusable.
    RecordBuilder z;
    FileNameSpec f;
    f.name = u"z";
    z.FileName(f);
    // The next attribute would start here, where Image() puts the end marker. The marker is
    // overwritten with a $DATA type and a zero length, which a walk stepping by length could never
    // get past.
    const std::size_t at = z.Offset();
    ByteVec zero = z.Image();
    Put32(zero, at, 0x80);
    Put32(zero, at + 4, 0);
    ToDiskForm(zero, 48, 2, 9);
    CNTFSRunList none;
    EXPECT_FALSE(DecodeNTFSRecordDataRuns(ntfs::Bytes(zero), none, false, nullptr));
}

// Clusters an earlier extent maps are given back as gaps of the same length.
TEST(NtfsClustersReadOnce, RepeatedClustersBecomeGaps) {
    struct Case {
        const char* what;
        std::vector<NtfsExtent> in, out;  // {lcn, vcn, length}
    };
    // Gaps keep the VCNs of what follows in place. In the spanning case the run covers clusters 95
    // to 134: 5 are new, 10 repeated, 10 new, 10 repeated and 5 new, still 40 in total. In the
    // last case the run's end is capped at INT64_MAX, so its pieces add up to one cluster less
    // than the length asked for.
    const Case cases[] = {
        {"disjoint extents pass", {{100, 0, 10}, {300, 10, 5}}, {{100, 0, 10}, {300, 10, 5}}},
        {"the same run three times", {{100, 0, 27}, {100, 27, 27}, {100, 54, 27}},
         {{100, 0, 27}, {-1, 27, 27}, {-1, 54, 27}}},
        {"a run overlapping the end of an earlier one", {{100, 0, 10}, {105, 10, 10}},
         {{100, 0, 10}, {-1, 10, 5}, {110, 15, 5}}},
        {"a run spanning two earlier ones", {{100, 0, 10}, {120, 10, 10}, {95, 20, 40}},
         {{100, 0, 10}, {120, 10, 10}, {95, 20, 5}, {-1, 25, 10}, {110, 35, 10}, {-1, 45, 10}, {130, 55, 5}}},
        {"sparse extents stay", {{100, 0, 10}, {-1, 10, 4}, {100, 14, 10}}, {{100, 0, 10}, {-1, 10, 4}, {-1, 14, 10}}},
        {"a length that would overflow ends at the largest cluster",
         {{10, 0, 5}, {1, 5, INT64_MAX}},
         {{10, 0, 5}, {1, 5, 9}, {-1, 14, 5}, {15, 19, INT64_MAX - 15}}},
    };
    for (const auto& c : cases) EXPECT_EQ(WithClustersReadOnce(c.in), c.out) << c.what;
}

}  // namespace
