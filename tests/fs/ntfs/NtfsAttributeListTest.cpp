/*
 * Builds small NTFS records in memory and checks how a file whose attributes are spread over
 * several $MFT records is put together again. ParseNTFSAttributeList reads the list from the base
 * record or from the list's clusters, BuildNTFSExtensionRefs turns the record numbers in it into
 * sectors through the $MFT run map, and CNTFSFileRecord then finds attributes in the base and in
 * those sectors. A Volume holds the disk bytes and the run map for a test; the map has to be
 * loaded before refs are built, and a record placed before a lookup can find it. Damaged lists,
 * unreadable sectors and the saving of the run map are covered too.
 */
#include "fs/ntfs/NtfsAttributeList.h"
#include "fs/ntfs/NtfsFileRecord.h"
#include "fs/ntfs/NtfsMftRuns.h"
#include "fs/ntfs/NtfsRecord.h"

#include "engine/CMemoryRSData.h"
#include "engine/CRSException.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/fs/ntfs/NtfsTestRecords.h"

#include <gtest/gtest.h>

using namespace ntfstest;

namespace {

using Attr = CNTFSFileRecordDataRunsAttribute;

constexpr std::int64_t kPartitionStart = 64;  // sectors before the volume
// Makes a cluster 8 * 512 = 4096 bytes. The sizes in the records below are written as multiples of
// 4096, so they have to change along with this.
constexpr std::uint32_t kSpc = 8;

// $MFT: 16 clusters at LCN 4, so record r lies at sector start + 32 + 2r.
ByteVec MftRecord() {
    RecordBuilder b(1, 0);
    b.StandardInformation(0, 0, 0, 6);
    FileNameSpec f;
    f.name = u"$MFT";
    b.FileName(f);
    NonResident d;
    // Header 0x11 means one byte of length and one of offset: 16 clusters starting at LCN 4, ended
    // by the 0 byte. At 1024 bytes a record that is room for records 0 to 63.
    d.pairs = {0x11, 0x10, 0x04, 0x00};
    d.highestVcn = 15;
    d.allocated = d.dataSize = d.initialized = 16 * 4096;
    b.Data(d);
    return b.Disk();
}

// One attribute list entry of 32 bytes without a name: type at 0, entry length at 4, lowest VCN at
// 8 and the file reference at 16. The reference keeps the record number in its low 48 bits and the
// sequence number, here 3, in the top 16.
ByteVec ListEntry(std::uint32_t type, std::uint64_t record, std::int64_t lowestVcn) {
    ByteVec e(32, 0);
    Put32(e, 0, type);
    Put16(e, 4, 32);
    Put64(e, 8, lowestVcn);
    Put64(e, 16, record | (std::uint64_t{3} << 48));
    return e;
}

ByteVec Entries(std::initializer_list<ByteVec> list) {
    ByteVec out;
    for (const auto& e : list) out.insert(out.end(), e.begin(), e.end());
    return out;
}

// Base record 40 holding $DATA VCN 0-1; record 50 holds VCN 2-4.
RecordBuilder BaseRecord() {
    // Hands back the builder and not the finished bytes, so that each test can still add its own
    // attribute list, and the data where it needs it.
    RecordBuilder b(1, 40);
    b.StandardInformation(0, 0, 0, 0x20);
    FileNameSpec f;
    f.name = u"spread.bin";
    b.FileName(f);
    return b;
}

void AddBaseData(RecordBuilder& b) {
    NonResident d;
    // Maps only two clusters, at LCN 0x20, while the sizes below cover all five; the other three
    // are in the extension record.
    d.pairs = {0x11, 0x02, 0x20, 0x00};
    d.highestVcn = 4;  // the whole attribute's last VCN
    d.allocated = d.dataSize = d.initialized = 5 * 4096;
    b.Data(d);
}

// The base parameter lets a test make record 50 belong to some other file than record 40.
ByteVec ExtensionRecord(std::uint64_t base = 40) {
    RecordBuilder b(1, 50);
    b.Base(base | (std::uint64_t{3} << 48));
    NonResident d;
    // Three clusters at LCN 0x40, matching VCN 2 to 4. No sizes are set, since NTFS keeps them in
    // the piece that starts at VCN 0.
    d.pairs = {0x11, 0x03, 0x40, 0x00};
    d.lowestVcn = 2;
    d.highestVcn = 4;
    b.Data(d);
    return b.Disk();
}

// Works out the sector by plain arithmetic, without the run map, so it can serve as the expected
// value for it. Record 40 is at 64 + 32 + 80 = 176 and record 50 at 196.
std::int64_t SectorOf(std::int64_t record) { return kPartitionStart + 4 * kSpc + 2 * record; }

struct Volume {
    CMemoryStorageDevice device{ByteVec(512 * 1024, 0), 512};
    CNTFSMftRuns mft;
    // Writes straight into the device's bytes and checks no bounds: the data has to end within the
    // 512 KiB, which is 1024 sectors.
    void Place(std::int64_t sector, const ByteVec& bytes) {
        std::copy(bytes.begin(), bytes.end(), device.Bytes().begin() + sector * 512);
    }
};

TEST(NtfsAttributeList, SpreadsAttributesOverExtensionRecords) {
    // Six entries name three records: 40 three times, 50 twice and 9000 once. The repeats check
    // that a record is taken once however many entries point to it.
    const ByteVec entries = Entries({ListEntry(0x10, 40, 0), ListEntry(0x30, 40, 0), ListEntry(0x80, 40, 0),
                                     ListEntry(0x80, 50, 2), ListEntry(0x80, 50, 3), ListEntry(0xC0, 9000, 0)});
    struct Case { const char* what; bool nonResident; };
    for (const Case c : {Case{"resident list", false}, Case{"list in a cluster", true}}) {
        Volume v;
        ASSERT_TRUE(v.mft.LoadFromBytes(MftRecord(), SectorOf(0)));
        ASSERT_EQ(v.mft.GetSectorsPerCluster(), kSpc);
        RecordBuilder b = BaseRecord();
        if (c.nonResident) {
            NonResident list;
            list.pairs = {0x11, 0x01, 0x30, 0x00};  // one cluster at LCN 0x30
            list.allocated = 4096;
            list.initialized = list.dataSize = static_cast<std::int64_t>(entries.size());
            b.Data(list, 0x20);
            v.Place(kPartitionStart + 0x30 * kSpc, entries);
        } else {
            b.Resident(0x20, entries);
        }
        AddBaseData(b);
        ByteVec base = b.Disk();
        // The parser gets a base that is not const, so a copy is kept to show that it leaves the
        // record unchanged.
        const ByteVec asGiven = base;
        v.Place(SectorOf(40), base);
        v.Place(SectorOf(50), ExtensionRecord());

        auto parsed = ParseNTFSAttributeList(base, kPartitionStart, kSpc, &v.device);
        ASSERT_TRUE(parsed) << c.what;
        EXPECT_EQ(parsed->GetCount(), 3u) << c.what << ": one item per record number";
        EXPECT_EQ(base, asGiven) << c.what;

        auto refs = BuildNTFSExtensionRefs(base, SectorOf(40), kSpc, kPartitionStart, &v.device, v.mft, 2);
        ASSERT_TRUE(refs) << c.what;
        // The base itself and record 9000 (beyond the $MFT) are dropped.
        ASSERT_EQ(refs->Items(), (std::vector<NtfsRecordRef>{{SectorOf(50), 50}})) << c.what;

        CNTFSFileRecord record(base, SectorOf(40), &v.device, refs.get());
        ASSERT_TRUE(record.HasImage());
        // The third argument counts matches across the base and its extensions: 0 is the piece in
        // the base, 1 the piece in record 50. Index 2 finds nothing, although the list has a third
        // $DATA entry.
        auto first = record.FindAttribute(0x80, 0);
        auto second = record.FindAttribute(0x80, 1);
        ASSERT_TRUE(first && second) << c.what;
        EXPECT_EQ(first->sector, SectorOf(40));
        EXPECT_EQ(second->sector, SectorOf(50));
        EXPECT_EQ(Attr::GetLowestVcn(second->attribute.bytes), 2);
        EXPECT_FALSE(record.FindAttribute(0x80, 2).has_value());
    }
}

TEST(NtfsAttributeList, UnreadableOrForeignExtensionsAreSkipped) {
    Volume v;
    ASSERT_TRUE(v.mft.LoadFromBytes(MftRecord(), SectorOf(0)));
    RecordBuilder b = BaseRecord();
    b.Resident(0x20, Entries({ListEntry(0x80, 40, 0), ListEntry(0x80, 50, 2)}));
    AddBaseData(b);
    ByteVec base = b.Disk();
    // Building the refs succeeds although record 50 is still blank. The same refs serve all three
    // lookups below, and only the bytes on the device change between them.
    auto refs = BuildNTFSExtensionRefs(base, SectorOf(40), kSpc, kPartitionStart, &v.device, v.mft, 2);
    ASSERT_TRUE(refs);
    // Record 50's sectors hold zeros: not a record, so the lookup skips it.
    CNTFSFileRecord record(base, SectorOf(40), &v.device, refs.get());
    EXPECT_TRUE(record.FindAttribute(0x80, 0).has_value());
    EXPECT_FALSE(record.FindAttribute(0x80, 1).has_value());

    // A stale list entry: record 50 now extends record 41.
    v.Place(SectorOf(50), ExtensionRecord(41));
    CNTFSFileRecord foreign(base, SectorOf(40), &v.device, refs.get());
    EXPECT_FALSE(foreign.FindAttribute(0x80, 1).has_value());

    v.device.SetUnreadable(SectorOf(50), 2);
    // Valid bytes for the right base are put back, so only the failing read can explain why the
    // attribute is not found.
    v.Place(SectorOf(50), ExtensionRecord());
    CNTFSFileRecord unreadable(base, SectorOf(40), &v.device, refs.get());
    EXPECT_FALSE(unreadable.FindAttribute(0x80, 1).has_value());
}

TEST(NtfsAttributeList, OversizedOrTruncatedListsReadNothingOutside) {
    Volume v;
    struct Case { const char* what; std::int64_t allocated, initialized; ByteVec entries; bool parsed; };
    const Case cases[] = {
        {"initialized above allocated", 4096, 8192, Entries({ListEntry(0x80, 50, 0)}), false},
        {"allocated size from a damaged disk", std::int64_t{1} << 31, 4096, Entries({ListEntry(0x80, 50, 0)}), false},
        {"entry length running past the list", 4096, 4096,
         [] { auto e = ListEntry(0x80, 50, 0); Put16(e, 4, 0xFFF0); return e; }(), true},
    };
    // The volume is shared by the cases; each one overwrites the same 32 bytes at the start of
    // cluster 0x30, and the rest of that cluster stays zero.
    for (const auto& c : cases) {
        RecordBuilder b = BaseRecord();
        NonResident list;
        list.pairs = {0x11, 0x01, 0x30, 0x00};
        list.allocated = c.allocated;
        list.initialized = list.dataSize = c.initialized;
        b.Data(list, 0x20);
        v.Place(kPartitionStart + 0x30 * kSpc, c.entries);
        ByteVec base = b.Disk();
        auto parsed = ParseNTFSAttributeList(base, kPartitionStart, kSpc, &v.device);
        // Sizes that contradict each other or are far too large give no list at all, while a bad
        // entry length still gives a list object. How many items it holds is not checked here.
        EXPECT_EQ(parsed != nullptr, c.parsed) << c.what;
    }
}

TEST(NtfsAttributeList, AListWhoseClusterDoesNotReadIsNoList) {
    // Two clusters of list: 128 entries for the base record, then the entry
    // naming the extension record that holds the rest of the data.
    ByteVec first;
    // 128 entries of 32 bytes fill the first cluster exactly, so the entry for record 50 starts at
    // the second.
    for (int i = 0; i < 128; ++i) {
        const ByteVec e = ListEntry(0x10, 40, 0);
        first.insert(first.end(), e.begin(), e.end());
    }
    for (const bool bad : {false, true}) {
        SCOPED_TRACE(bad ? "the second cluster does not read" : "both clusters read");
        Volume v;
        RecordBuilder b = BaseRecord();
        NonResident list;
        // The second run's offset is relative to the first: 0x30 + 0x10 = 0x40.
        list.pairs = {0x11, 0x01, 0x30, 0x11, 0x01, 0x10, 0x00};  // LCN 0x30, then 0x40
        list.allocated = 8192;
        list.initialized = list.dataSize = 4096 + 32;
        b.Data(list, 0x20);
        v.Place(kPartitionStart + 0x30 * kSpc, first);
        v.Place(kPartitionStart + 0x40 * kSpc, ListEntry(0x80, 50, 2));
        if (bad) v.device.SetUnreadable(kPartitionStart + 0x40 * kSpc, kSpc);
        ByteVec base = b.Disk();
        auto parsed = ParseNTFSAttributeList(base, kPartitionStart, kSpc, &v.device);
        // With the second cluster lost, the 128 entries that did read are not returned as a
        // shorter list; the result is null.
        EXPECT_EQ(parsed == nullptr, bad);
    }
}

TEST(NtfsMftRuns, MapsRecordNumbersAndSurvivesSaving) {
    Volume v;
    ASSERT_TRUE(v.mft.LoadFromBytes(MftRecord(), SectorOf(0)));
    EXPECT_EQ(v.mft.GetFirstLcn(), 4);
    EXPECT_EQ(v.mft.GetSectorsPerRecord(), 2);
    struct Case { std::int64_t record, sector; };
    // Record 63 is the last in the 16 clusters, at sector 222. Record 64 is one past the end and
    // gives -1, as a negative number does.
    for (const Case c : {Case{0, SectorOf(0)}, Case{5, SectorOf(5)}, Case{63, SectorOf(63)}, Case{64, -1}, Case{-1, -1}})
        EXPECT_EQ(NTFSRecordNumberToSector(c.record, kSpc, kPartitionStart, v.mft, 2), c.sector) << c.record;
    EXPECT_EQ(NTFSRecordNumberToSector(5, 0, kPartitionStart, v.mft, 2), -1) << "no cluster size, no sector";

    CMemoryRSData stream;
    v.mft.Save(stream);
    stream.Rewind();
    CNTFSMftRuns loaded;
    loaded.Load(stream);
    EXPECT_TRUE(loaded.GetRuns().Equals(v.mft.GetRuns()));
    EXPECT_EQ(loaded.GetRecordSector(), SectorOf(0));
    EXPECT_EQ(loaded.GetSectorsPerCluster(), kSpc);
    // Nothing may be left over: Load has to take exactly the bytes Save wrote, or whatever follows
    // in a stream would be read from the wrong place.
    EXPECT_EQ(stream.Remaining(), 0u);

    // Four 0xFF bytes are -1 as a signed 32-bit number, which the run list has to refuse by
    // throwing.
    CMemoryRSData negative(ByteVec{0xFF, 0xFF, 0xFF, 0xFF});
    CNTFSRunList list;
    EXPECT_THROW(list.Load(negative), CRSException);

    CNTFSRecordView noData(ntfs::Bytes(BaseRecord().Disk()));
    EXPECT_EQ(CreateNTFSMftRuns(noData, 0), nullptr);
}

}  // namespace
