/*
 * These tests lay out file records in memory with RecordBuilder, turn them into
 * CNTFSFileProperties and compare name, parent, times, attributes, size, data runs and state with
 * worked values. Most go through BuildFrom, which places the record at sector 1000; others enter
 * through MakeNtfsRecordItem, CNTFSFileRecordItem or ReadNTFSEfsStream. Two tests also save
 * properties to a CMemoryRSData stream and load them back. Cases sit in tables whose "what" text
 * names the failing row, and run lists are written as raw mapping pairs, so the expected runs can
 * be worked out by hand.
 */
#include "fs/ntfs/NtfsDeepNodes.h"
#include "fs/ntfs/NtfsFileProperties.h"
#include "fs/ntfs/NtfsFileRecord.h"
#include "fs/ntfs/NtfsFileRecordItem.h"
#include "fs/ntfs/NtfsPropertyBuilder.h"
#include "fs/ntfs/NtfsRecordFetch.h"

#include "engine/CFileNode.h"
#include "engine/CMemoryRSData.h"
#include "engine/PropertyKinds.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/fs/ntfs/NtfsTestRecords.h"
#include "tests/support/SavedRecords.h"
#include "fs/ntfs/NtfsFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ntfstest;

namespace {

using PropertiesPtr = platform::RefPtr<CNTFSFileProperties>;

// Parses the bytes as a record at sector 1000, a number that comes back as the run start of
// resident data. A caller that does not care about the parent gets a local one, so the builder has
// somewhere to write it. A null metadataRuns means the place of the $MFT is not known, and no run
// is then cut for reaching into it.
PropertiesPtr BuildFrom(const ByteVec& disk, std::int64_t clusterBytes = 4096, std::int64_t* parent = nullptr,
                        const CNTFSRunList* metadataRuns = nullptr) {
    CNTFSFileRecord record(disk, 1000, nullptr, nullptr);
    std::int64_t p = -1;
    return BuildNTFSFileProperties(1000, record, clusterBytes, parent ? parent : &p, metadataRuns);
}

// The fixed times 11, 22 and 33 differ from those the tests put in $STANDARD_INFORMATION, so an
// expected time tells which attribute it was taken from. The parent is a whole file reference: its
// upper 16 bits may carry a sequence number.
FileNameSpec Name(std::u16string name, std::uint8_t ns, std::uint64_t parent) {
    FileNameSpec f;
    f.name = std::move(name);
    f.nameSpace = ns;
    f.parent = parent;
    f.realSize = 4096;
    f.created = 11;
    f.modified = 22;
    f.accessed = 33;
    return f;
}

// Name and parent are chosen separately. A first name in namespace 2 gives way to the second name,
// while a parent below 5 gives way to the other name's parent if that is at least 5. With "a"
// under 3 and "A" (namespace 2) under 5, the name stays "a" but the parent becomes 5. If both are
// below 5, the parent comes from the attribute that gave the name.
TEST(NtfsFileNameChoice, LongNameAndParentRules) {
    struct Case {
        const char* what;
        FileNameSpec first;
        std::optional<FileNameSpec> second;
        const char* name;
        std::int64_t parent;
    };
    const Case cases[] = {
        {"DOS name first, long name second", Name(u"LONGFI~1.TXT", 2, 40), Name(u"long file.txt", 1, 40), "long file.txt", 40},
        {"second in the DOS+Windows namespace", Name(u"short.txt", 1, 40), Name(u"SHORT.TXT", 3, 40), "short.txt", 40},
        {"only one name", Name(u"one", 0, 40), std::nullopt, "one", 40},
        {"parent below 5 yields to the second's", Name(u"a", 1, 3), Name(u"A", 2, 5), "a", 5},
        {"second below 5, first at least 5", Name(u"a", 1, 7), Name(u"A", 2, 2), "a", 7},
        {"both below 5: the name source's", Name(u"a", 2, 2), Name(u"b", 1, 3), "b", 3},
        {"sequence bits are not part of the parent", Name(u"a", 1, 9 | (std::uint64_t{4} << 48)), std::nullopt, "a", 9},
        {"unpaired surrogate becomes _", Name(std::u16string(u"x") + char16_t(0xD800) + u"y", 1, 5), std::nullopt, "x_y", 5},
        {"accented letter kept", Name(u"caf\u00e9", 1, 5), std::nullopt, "caf\xc3\xa9", 5},
    };
    for (const auto& c : cases) {
        RecordBuilder b;
        b.FileName(c.first);
        if (c.second) b.FileName(*c.second);
        // Starts at a value no case expects, so a builder that never wrote the parent would fail
        // the comparison.
        std::int64_t parent = -1;
        auto p = BuildFrom(b.Disk(), 4096, &parent);
        ASSERT_TRUE(p) << c.what;
        EXPECT_STREQ(p->GetName(), c.name) << c.what;
        EXPECT_EQ(parent, c.parent) << c.what;
        EXPECT_EQ(p->GetTime1(), 11u) << c.what << ": times from the name without $STANDARD_INFORMATION";
    }
    RecordBuilder none;
    none.StandardInformation(1, 2, 3, 0);
    EXPECT_FALSE(BuildFrom(none.Disk())) << "no $FILE_NAME, no properties";
    RecordBuilder empty;
    empty.FileName(Name(u"", 1, 5));
    EXPECT_FALSE(BuildFrom(empty.Disk())) << "an empty name gives no properties";
}

// The size is the data size, capped at the clusters the runs cover. Two clusters of 4096 hold 8192
// bytes, so 10000 is cut to 8192; three hold 12288, so 10000 stays. With 1000-byte clusters the
// cap would be 2000, but it is not applied because 1000 is no multiple of 512.
TEST(NtfsPropertyBuilder, AttributesTimesAndSizes) {
    struct Case {
        const char* what;
        std::uint32_t siAttributes;
        std::uint32_t nameFlags;
        std::uint16_t dataFlags;
        std::int64_t clusters;      // of the one $DATA extent
        std::int64_t dataSize;
        std::int64_t clusterBytes;
        std::uint16_t attributes;
        std::int64_t size;
    };
    // The attribute word is put together from three sources. Data flag 0x0001 adds 0x800, but
    // together with 0x4000 only 0x40 is shown. Of the $STANDARD_INFORMATION bits in the sixth
    // case, 0x100 and 0x2000 are dropped, which leaves 0x407. The name's flag 0x10000000 turns
    // into the folder bit 0x10.
    const Case cases[] = {
        {"larger data size wins", 0x20, 0, 0, 3, 10000, 4096, 0x20, 10000},
        {"capped at clusters x cluster size", 0x20, 0, 0, 2, 10000, 4096, 0x20, 8192},
        {"cluster size not a multiple of 512: no cap", 0x20, 0, 0, 2, 10000, 1000, 0x20, 10000},
        {"compressed", 0, 0, 0x0001, 3, 10000, 4096, 0x800, 10000},
        {"compressed and encrypted shows encrypted only", 0, 0, 0x4001, 3, 10000, 4096, 0x40, 10000},
        {"kept bits of $STANDARD_INFORMATION", 0x1 | 0x2 | 0x4 | 0x400 | 0x100 | 0x2000, 0, 0, 3, 10000, 4096, 0x407, 10000},
        {"folder flag of the name", 0, 0x10000000, 0, 3, 10000, 4096, 0x10, 10000},
    };
    for (const auto& c : cases) {
        RecordBuilder b;
        b.StandardInformation(101, 202, 303, c.siAttributes);
        FileNameSpec f = Name(u"f", 1, 5);
        f.flags = c.nameFlags;
        b.FileName(f);
        NonResident d;
        // Header 0x11 announces one length byte and one offset byte. The offset is relative to the
        // previous run's start, which is 0 for the first run, so this is a run at cluster 0x30.
        // The zero byte ends the list.
        d.pairs = {0x11, static_cast<std::uint8_t>(c.clusters), 0x30, 0x00};
        // The highest VCN is inclusive: three clusters are VCN 0 to 2.
        d.highestVcn = c.clusters - 1;
        // The allocated size field covers the data size (the runs may not).
        d.allocated = std::max<std::int64_t>(c.clusters * 4096, c.dataSize);
        d.dataSize = d.initialized = c.dataSize;
        d.flags = c.dataFlags;
        b.Data(d);
        auto p = BuildFrom(b.Disk(), c.clusterBytes);
        ASSERT_TRUE(p) << c.what;
        EXPECT_EQ(p->GetAttributes(), c.attributes) << c.what;
        EXPECT_EQ(p->GetFileSize(), c.size) << c.what;
        // The name carries 11, 22 and 33, so these values show that $STANDARD_INFORMATION wins
        // when both are there.
        EXPECT_EQ(p->GetTime1(), 101u) << c.what;
        EXPECT_EQ(p->GetTime2(), 202u) << c.what;
        EXPECT_EQ(p->GetTime3(), 303u) << c.what;
        auto runs = p->CreateDataRunList();
        ASSERT_TRUE(runs) << c.what;
        EXPECT_EQ(runs->Runs(), (std::vector<DataRun>{{0x30, c.clusters}})) << c.what;
    }
}

// Runs that name a cluster a second time (a damaged record, e.g. runs that
// cover the same clusters over and over): the file ends before the first
// repeated cluster, its size with it, and is marked damaged; sparse runs and
// distinct clusters are no repeat.
TEST(NtfsPropertyBuilder, RunsThatRepeatClustersEndTheFileAndMarkItDamaged) {
    // The same four clusters 201 times, reached by stepping one cluster
    // forward and back: every run after the first overlaps it.
    ByteVec again = {0x11, 4, 0x30};
    // Offsets are signed, so 0xFF steps back by one and the starts go 0x30, 0x31, 0x30 and so on.
    // With the run above the loop that makes 201 runs of 4 clusters, the 804 clusters the case
    // below claims as data size.
    for (int i = 1; i < 201; ++i) {
        const std::uint8_t step = (i % 2) ? 0x01 : 0xFF;
        again.insert(again.end(), {0x11, 4, step});
    }
    again.push_back(0);
    struct Case {
        const char* what;
        ByteVec pairs;
        std::int64_t clusters;  // the runs' total, the data size's clusters
        std::vector<DataRun> runs;
        bool damaged;
    };
    // In the fourth case 0xFE is -2, so the third run starts at 0x3E and covers 0x3E to 0x41.
    // Cluster 0x40 is already taken, so only two of its clusters stay and the size falls from 8 to
    // 6 clusters. In the fifth the second run starts at 0x34, inside 0x30 to 0x37, and is dropped
    // whole. A sparse run, header 0x01, has no offset byte, so the next offset still counts from
    // the run before it.
    const Case cases[] = {
        {"distinct runs", {0x11, 4, 0x30, 0x11, 4, 0x10, 0}, 8, {{0x30, 4}, {0x40, 4}}, false},
        {"a sparse run between", {0x11, 4, 0x30, 0x01, 4, 0x11, 4, 0x10, 0}, 12, {{0x30, 4}, {-1, 4}, {0x40, 4}}, false},
        {"the same clusters 201 times", again, 804, {{0x30, 4}}, true},
        {"a run reaching into an earlier one", {0x11, 2, 0x30, 0x11, 2, 0x10, 0x11, 4, 0xFE, 0}, 8,
         {{0x30, 2}, {0x40, 2}, {0x3E, 2}}, true},
        {"a run starting inside an earlier one", {0x11, 8, 0x30, 0x11, 2, 0x04, 0}, 10, {{0x30, 8}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record claims the full size of all its runs, so a size that follows the cut can only
        // come from the builder.
        auto p = BuildFrom(RecordWithData(u"f", c.pairs, c.clusters, c.clusters * 4096), 4096);
        ASSERT_TRUE(p);
        auto runs = p->CreateDataRunList();
        ASSERT_TRUE(runs);
        EXPECT_EQ(runs->Runs(), c.runs);
        // Sparse runs count towards the size as well: the second case keeps 4 + 4 + 4 = 12
        // clusters.
        std::int64_t kept = 0;
        for (const DataRun& r : c.runs) kept += r.length;
        EXPECT_EQ(p->GetFileSize(), kept * 4096);
        EXPECT_EQ((p->GetState() & kStateDamaged) != 0, c.damaged);
    }
}

// Runs reaching into the $MFT's own clusters (once, no repeat): those bytes
// are MFT records, not the file's. The file ends before the first such
// cluster and is marked damaged; runs beside the $MFT, sparse runs and a
// build that does not know the $MFT leave the file whole.
TEST(NtfsPropertyBuilder, RunsIntoTheMftsOwnClustersEndTheFileAndMarkItDamaged) {
    CNTFSRunList mft;  // the $MFT: clusters 0x20..0x27 and 0x60..0x63
    // An entry is first cluster, first VCN and length. The second one starts at VCN 8 because the
    // first covers VCN 0 to 7.
    mft.Append({0x20, 0, 8});
    mft.Append({0x60, 8, 4});
    struct Case {
        const char* what;
        ByteVec pairs;
        std::int64_t clusters;  // the runs' total, the data size's clusters
        bool knowsMft;
        std::vector<DataRun> runs;
        bool damaged;
    };
    // The offset 0xEA is -22, so the second run of that case starts at 0x30 - 0x16 = 0x1A. Its 8
    // clusters reach 0x21, and the six before 0x20 stay. The run at 0x58 keeps 8 clusters up to
    // 0x60. A later run at 0x30 + 0x32 = 0x62 starts inside the second $MFT run and is dropped
    // whole. The run 0x10 to 0x6F crosses both and ends at the first, after 0x10 clusters.
    const Case cases[] = {
        {"beside the $MFT", {0x11, 4, 0x30, 0x11, 4, 0x10, 0}, 8, true, {{0x30, 4}, {0x40, 4}}, false},
        {"ending just before it", {0x11, 4, 0x1C, 0}, 4, true, {{0x1C, 4}}, false},
        {"starting just after it", {0x11, 4, 0x28, 0}, 4, true, {{0x28, 4}}, false},
        {"a sparse run over it", {0x11, 4, 0x30, 0x01, 8, 0x11, 4, 0x10, 0}, 16, true, {{0x30, 4}, {-1, 8}, {0x40, 4}}, false},
        {"all of it, once", {0x11, 12, 0x20, 0}, 12, true, {}, true},
        {"reaching into its first run", {0x11, 4, 0x30, 0x11, 8, 0xEA, 0}, 12, true, {{0x30, 4}, {0x1A, 6}}, true},
        {"reaching into its second run", {0x11, 12, 0x58, 0}, 12, true, {{0x58, 8}}, true},
        {"a later run inside its second run", {0x11, 4, 0x30, 0x11, 2, 0x32, 0}, 6, true, {{0x30, 4}}, true},
        {"one run across both of its runs", {0x11, 0x60, 0x10, 0}, 0x60, true, {{0x10, 0x10}}, true},
        {"the $MFT not known", {0x11, 12, 0x20, 0}, 12, false, {{0x20, 12}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = BuildFrom(RecordWithData(u"f", c.pairs, c.clusters, c.clusters * 4096), 4096, nullptr,
                           c.knowsMft ? &mft : nullptr);
        ASSERT_TRUE(p);
        std::int64_t kept = 0;
        for (const DataRun& r : c.runs) kept += r.length;
        auto runs = p->CreateDataRunList();
        // When the very first cluster belongs to the $MFT no run is left, and a null list is then
        // taken as equal to an empty one.
        EXPECT_EQ(runs ? runs->Runs() : std::vector<DataRun>{}, c.runs);
        EXPECT_EQ(p->GetFileSize(), kept * 4096);
        EXPECT_EQ((p->GetState() & kStateDamaged) != 0, c.damaged);
    }
}

// A record found on its own in the deep scan (no $MFT places it, so no
// cluster size caps it) whose data size is past the device: listed at most
// as large as the device and marked damaged; a size that fits stays as it is.
TEST(NtfsPropertyBuilder, AnUnplacedRecordsSizePastTheDeviceIsCutAndMarkedDamaged) {
    CMemoryStorageDevice device(std::vector<std::uint8_t>(64 * 512), 512);
    const std::int64_t deviceBytes = 64 * 512;
    struct Case {
        const char* what;
        std::int64_t dataSize;
        std::int64_t listed;
        bool damaged;
    };
    // The device holds 64 x 512 = 32768 bytes, so a size of 32769 is already cut and marked, while
    // 32768 itself is kept unmarked. The bound is inclusive.
    const Case cases[] = {
        {"49 PB", 49258120924364800, deviceBytes, true},
        {"one byte past the device", deviceBytes + 1, deviceBytes, true},
        {"the device's size", deviceBytes, deviceBytes, false},
        {"4 KiB", 4096, 4096, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ByteVec disk = RecordWithData(u"f", {0x11, 4, 0x30, 0}, 4, c.dataSize);
        // The device is passed along here, unlike in BuildFrom, and it supplies the upper bound
        // for the size.
        auto item = MakeNtfsRecordItem(disk, 1000, nullptr, nullptr, &device);
        ASSERT_TRUE(item);
        const IFileProperties* p = item->GetProperties();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetFileSize(), c.listed);
        EXPECT_EQ((p->GetState() & kStateDamaged) != 0, c.damaged);
    }
}

TEST(NtfsPropertyBuilder, ResidentDataPointsIntoItsRecord) {
    RecordBuilder b;
    b.FileName(Name(u"note", 1, 5));
    // Taken before the attribute is appended, so it is the offset at which the $DATA attribute
    // will start within the record.
    const std::size_t dataOffset = b.Offset();
    b.Resident(0x80, ByteVec{'a', 'b', 'c'}, 0, u"");
    auto p = BuildFrom(b.Disk());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetFileSize(), 3);
    auto runs = p->CreateDataRunList();
    ASSERT_TRUE(runs && runs->IsResident());
    // For resident data the run names the record's own sector, not a cluster. Code that reads runs
    // has to ask IsResident() first, or it would multiply 1000 by the cluster size.
    EXPECT_EQ(runs->Runs(), (std::vector<DataRun>{{1000, 1}}));
    // The header of an unnamed resident attribute takes 24 bytes and the content follows it, so
    // the offset counts from the start of the record and not from the attribute.
    EXPECT_EQ(runs->GetResidentOffset(), static_cast<int>(dataOffset + 24));
}

// The initialized size of a plain file below its size is its valid data
// length. It is saved only then, so a file initialized to its end keeps the
// record saved scans had before; a record of that older layout loads with the
// whole file valid.
TEST(NtfsFileProperties, ValidDataLengthSavedOnlyWhenBelowTheSize) {
    RegisterNtfsFileSystem();
    struct Case {
        const char* what;
        std::int64_t initialized;
        std::uint16_t dataFlags;
        std::int64_t valid;
        bool saved;  // the valid data length is in the record
    } cases[] = {
        {"initialized to its end", 7 * 4096, 0, 7 * 4096, false},
        {"initialized into its second cluster", 4096 + 100, 0, 4096 + 100, true},
        {"never initialized", 0, 0, 0, true},
        {"compressed data keeps its units", 4096 + 100, 0x0001, 7 * 4096, false},
    };
    // The word before the runs: at 45 of the record after the name "vdl.bin".
    constexpr std::size_t kRunsWord = 7 + 45;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordBuilder b;
        b.FileName(Name(u"vdl.bin", 1, 5));
        NonResident d;
        d.pairs = {0x11, 0x07, 0x30, 0x00};
        d.highestVcn = 6;
        d.allocated = d.dataSize = 7 * 4096;
        d.initialized = c.initialized;
        d.flags = c.dataFlags;
        b.Data(d);
        PropertiesPtr p = BuildFrom(b.Disk());
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetFileSize(), 7 * 4096);
        EXPECT_EQ(p->GetValidDataLength(), c.valid);

        CMemoryRSData stream;
        ASSERT_EQ(SaveFileProperties(*p, stream), 1);
        std::vector<std::uint8_t> bytes = stream.Bytes();
        stream.Rewind();
        const FilePropertiesRef loaded = LoadFileProperties(stream);
        ASSERT_TRUE(loaded);
        // Nothing may be left over: the loader has to consume exactly what was saved, or whatever
        // follows in the stream would be read from the wrong place.
        EXPECT_EQ(stream.Remaining(), 0u);
        EXPECT_EQ(loaded->GetFileSize(), 7 * 4096);
        EXPECT_EQ(loaded->GetValidDataLength(), c.valid);
        EXPECT_EQ(loaded->CreateDataRunList()->Runs(), p->CreateDataRunList()->Runs());

        // The same record as an older scan saved it: runs only.
        const std::size_t word = 4 + kRunsWord;  // after the kind
        ASSERT_GT(bytes.size(), word + 12);
        // The word is 1 when only runs follow and 3 when a valid data length is saved too. Older
        // records carry 1, so that value has to keep its meaning.
        EXPECT_EQ(bytes[word], c.saved ? 3 : 1);
        if (!c.saved) continue;
        // Rewrites the saved bytes into the older layout, so the loader meets a record with no
        // valid data length although the file had one.
        CMemoryRSData older(qvtest::WithoutSavedValidDataLength(bytes, word));
        const FilePropertiesRef old = LoadFileProperties(older);
        ASSERT_TRUE(old);
        EXPECT_EQ(older.Remaining(), 0u);
        EXPECT_EQ(old->GetValidDataLength(), 7 * 4096) << "the whole file";
        EXPECT_EQ(old->CreateDataRunList()->Runs(), p->CreateDataRunList()->Runs());
    }
}

// Saves and loads one file with runs and record references and one with hardly anything set, since
// absent lists must come back as null and not as empty ones.
TEST(NtfsFileProperties, SaveLoadRoundTripAndDefaults) {
    RegisterNtfsFileSystem();
    RecordBuilder b;
    b.StandardInformation(5, 6, 7, 0x20);
    b.FileName(Name(u"saved.bin", 1, 5));
    NonResident d;
    // Decodes to two clusters at 0x30, four sparse ones, then one at 0x30 + 2 = 0x32: seven
    // clusters in all, hence the highest VCN 6 below. The sparse run does not move the base for
    // the next offset.
    d.pairs = {0x11, 0x02, 0x30, 0x01, 0x04, 0x11, 0x01, 0x02, 0x00};
    d.highestVcn = 6;
    d.allocated = d.dataSize = d.initialized = 7 * 4096;
    b.Data(d);
    auto p = BuildFrom(b.Disk());
    ASSERT_TRUE(p);
    auto refs = std::make_unique<CNTFSRecordRefList>();
    refs->Add({777, 41});
    refs->Add({779, 42});
    // The list is moved in, so the properties own it from here on and refs is null afterwards.
    p->SetRecordRefList(std::move(refs));
    p->SetState(0x1);
    // SetMark returns the mark it replaces: first 0, then 9. The mark is left at 4, so the 0
    // expected after loading proves that it was not stored.
    EXPECT_EQ(p->SetMark(9), 0);
    EXPECT_EQ(p->SetMark(4), 9);

    struct Case { const char* what; bool withRunsAndRefs; };
    for (const Case c : {Case{"runs and references", true}, Case{"bare", false}}) {
        // The first pass moves p away and leaves it null, so the case with runs has to come first
        // and p must not be used after the loop.
        PropertiesPtr source = c.withRunsAndRefs ? std::move(p) : CreateNTFSFileProperties();
        if (!c.withRunsAndRefs) source->SetName("bare");
        CMemoryRSData stream;
        ASSERT_EQ(SaveFileProperties(*source, stream), 1);
        stream.Rewind();
        // The reference keeps the object alive; loaded below is only a plain pointer into it.
        const FilePropertiesRef held = LoadFileProperties(stream);
        auto* loaded = dynamic_cast<CNTFSFileProperties*>(held.get());
        ASSERT_TRUE(loaded) << c.what;
        EXPECT_EQ(stream.Remaining(), 0u) << c.what;
        EXPECT_STREQ(loaded->GetName(), source->GetName());
        EXPECT_EQ(loaded->GetFileSize(), source->GetFileSize());
        EXPECT_EQ(loaded->GetAttributes(), source->GetAttributes());
        EXPECT_EQ(loaded->GetTime1(), source->GetTime1());
        EXPECT_EQ(loaded->GetTime2(), source->GetTime2());
        EXPECT_EQ(loaded->GetTime3(), source->GetTime3());
        EXPECT_EQ(loaded->GetState(), source->GetState());
        EXPECT_EQ(loaded->GetRecordSector(), source->GetRecordSector());
        EXPECT_EQ(loaded->GetValidDataLength(), source->GetValidDataLength()) << c.what;
        EXPECT_EQ(loaded->GetMark(), 0) << "the mark is not saved";
        EXPECT_EQ(loaded->GetExtraName(), "");
        EXPECT_EQ(loaded->GetValidFieldMask(), 0x2FF);
        EXPECT_EQ(loaded->GetFileSystemKind(), 0);
        if (c.withRunsAndRefs) {
            ASSERT_TRUE(loaded->CreateDataRunList());
            EXPECT_EQ(loaded->CreateDataRunList()->Runs(), source->CreateDataRunList()->Runs());
            // Pins the source to hand-decoded runs. Without this, two lists that are wrong in the
            // same way would still compare equal.
            EXPECT_EQ(source->CreateDataRunList()->Runs(), (std::vector<DataRun>{{0x30, 2}, {-1, 4}, {0x32, 1}}));
            ASSERT_TRUE(loaded->GetRecordRefList());
            EXPECT_EQ(loaded->GetRecordRefList()->Items(), source->GetRecordRefList()->Items());
        } else {
            EXPECT_EQ(loaded->CreateDataRunList(), nullptr);
            EXPECT_EQ(loaded->GetRecordRefList(), nullptr);
        }
    }

    // The root and folder objects come from factories and not from a record, yet they must answer
    // as folders.
    PropertiesPtr root = CreateNTFSRootProperties(nullptr);
    EXPECT_STREQ(root->GetName(), "NTFS");
    EXPECT_EQ(root->GetAttributes(), 0x10);
    FilePropertiesRef folder = CreateFolderProperties(kPropertyKindNtfs, "Vol");
    ASSERT_TRUE(folder);
    EXPECT_STREQ(folder->GetName(), "Vol");
    EXPECT_TRUE(folder->IsFolder());
}

// A negative size is replaced by the space of the runs. Sparse clusters count too: (3 + 2)
// clusters x 8 sectors x 512 bytes = 20480.
TEST(NtfsPropertyBuilder, NegativeSizeFromRuns) {
    PropertiesPtr p = CreateNTFSFileProperties();
    CNoneResidentNTFSDataRunList runs;
    runs.AddRunFromValues(10, 3);
    runs.AddRunFromValues(-1, 2);
    p->SetDataRuns(&runs);
    p->SetFileSize(-5);
    FixNTFSNegativeSize(*p, 8);
    EXPECT_EQ(p->GetFileSize(), 5 * 8 * 512);
    CResidentNTFSDataRunList resident;
    resident.SetRun(100, 1, 200);
    p->SetDataRuns(&resident);
    // Set again because the first call replaced -5 with 20480; otherwise the resident case would
    // have no negative size to leave alone.
    p->SetFileSize(-5);
    FixNTFSNegativeSize(*p, 8);
    EXPECT_EQ(p->GetFileSize(), -5) << "a resident file keeps its size";
}

// The first name is always in namespace 2 and the second, if there is one, in namespace 1, so the
// second is preferred. Its parent 9 beats 7, but a 2 yields to the first name's 7. With 2 and 3
// both are below 5 and the item reports -1, whereas the properties builder would return 3 there.
TEST(NtfsFileRecordItem, PlacementFromTheViewedRecord) {
    struct Case { std::uint16_t flags; std::uint64_t first, second; bool hasSecond; std::int64_t parent; };
    const Case cases[] = {
        {3, 7, 9, true, 9}, {1, 7, 2, true, 7}, {1, 2, 3, true, -1}, {1, 12, 0, false, 12},
    };
    for (const auto& c : cases) {
        RecordBuilder b(c.flags, 77);
        b.FileName(Name(u"a", 2, c.first));
        if (c.hasSecond) b.FileName(Name(u"b", 1, c.second));
        CNTFSFileRecordItem item;
        EXPECT_EQ(item.GetParent(), -1);
        ASSERT_TRUE(item.InitFromBytes(ntfs::Bytes(b.Disk()), 555));
        EXPECT_EQ(item.IsDirectory(), (c.flags & 2) != 0);
        EXPECT_EQ(item.GetParent(), c.parent);
        EXPECT_EQ(item.GetRecordNumber(), 77);
        EXPECT_EQ(item.GetRecordSector(), 555);
    }
    CNTFSFileRecordItem invalid;
    // A zeroed block has no record signature, so it has to be refused and not taken for an empty
    // record.
    EXPECT_FALSE(invalid.InitFromBytes(ByteVec(1024, 0), 1));
}

// A record at sector 8 of a small device whose encrypted stream lies in
// cluster 4 (8 sectors per cluster, partition at sector 0).
TEST(NtfsRecordFetch, EfsStreamAndAttributeData) {
    // The stream's first 64-bit word must equal its data size, 12000. A word of 11999 makes the
    // read fail even though the attribute and its runs are well formed.
    struct Case { const char* what; std::uint64_t firstWord; bool accepted; };
    for (const Case c : {Case{"matching size word", 12000, true}, Case{"size word differs", 11999, false}}) {
        CMemoryStorageDevice device(ByteVec(64 * 4096, 0), 512);
        RecordBuilder b;
        b.FileName(Name(u"secret.doc", 1, 5));
        NonResident efs;
        efs.pairs = {0x11, 0x02, 0x04, 0x01, 0x01, 0x00};  // clusters 4-5, then one sparse cluster
        efs.highestVcn = 2;
        efs.allocated = 3 * 4096;
        efs.dataSize = 12000;
        efs.initialized = 12000;
        efs.name = u"$EFS";
        // Stored under type 0x100 and the name $EFS, not as $DATA, so the reader has to look for
        // the attribute by both.
        b.Data(efs, 0x100);
        const ByteVec disk = b.Disk();
        // Sector 8 is byte 4096, clear of the stream's clusters 4 and 5, which start at byte
        // 16384.
        std::copy(disk.begin(), disk.end(), device.Bytes().begin() + 8 * 512);
        Put64(device.Bytes(), 4 * 4096, c.firstWord);
        // Marks the first byte of the second cluster, which must turn up at offset 4096 of the
        // buffer.
        device.Bytes()[5 * 4096] = 0xEE;

        // release() gives up the owning pointers, so both nodes have to be freed by hand at the
        // end of each pass, the child before its parent.
        CFileSystemNode* root = CFileSystemNode::Create().release();
        root->SetPartitionInfo(0, 8);
        CFileNode* node = CFileNode::Create().release();
        auto p = CreateNTFSFileProperties();
        CNTFSFileInfo info;
        info.name = "secret.doc";
        // The properties hold only a name and the record's sector. The stream's size and runs can
        // therefore only come from the record read off the device.
        info.recordSector = 8;
        p->InitFromInfo(std::move(info));
        node->SetProperties(std::move(p));
        root->AddChild(node);

        // One cluster larger than the stream and filled with 0xCC, so zeros written for the sparse
        // cluster can be told from bytes never touched.
        ByteVec buffer(4 * 4096, 0xCC);
        std::uint64_t length = 0;
        EXPECT_EQ(ReadNTFSEfsStream(node, &device, length, buffer), c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_EQ(length, 12000u) << "the initialized size";
            EXPECT_EQ(buffer[4096], 0xEE);
            EXPECT_EQ(buffer[2 * 4096], 0) << "the sparse cluster reads as zeros";
            EXPECT_EQ(buffer[3 * 4096], 0xCC) << "nothing written past the runs";
        }
        // Room for one cluster and 100 bytes, while the first run needs 8192. The check below
        // passes if the read is refused or if the reported length is at most 4196.
        ByteVec small(4096 + 100, 0);
        EXPECT_FALSE(ReadNTFSEfsStream(node, &device, length, small) && length > small.size())
            << "a run that does not fit whole is not read";
        EXPECT_EQ(LoadNTFSFileRecordOfNode(root, &device), nullptr) << "a file-system node has no record";
        DeleteFileNode(node);
        DeleteFileNode(root);
    }
}

}  // namespace
