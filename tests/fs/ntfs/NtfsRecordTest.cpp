/*
 * Builds MFT records in memory and checks how the NTFS code accepts, fixes up and reads them. Most
 * tests run a table of cases: a well-formed record is built, one field is damaged, and the verdict
 * is compared with the expected one. Records come in two forms, the fixed-up image and the disk
 * form whose 512-byte stride ends are covered by the update sequence array, so edits to an image
 * have to be followed by ToDiskForm. Many cases also compare the bytes before and after, since
 * validation must leave its input as it was.
 */
#include "fs/ntfs/NtfsAttributeList.h"
#include "fs/ntfs/NtfsFileRecord.h"
#include "fs/ntfs/NtfsMetadataFiles.h"
#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsVolumeName.h"

#include "tests/fs/ntfs/NtfsTestRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace ntfstest;

namespace {

using FN = CNTFSFileRecordFileNameAttribute;

// Cases further down patch this record at fixed offsets, so the default name matters: its
// $FILE_NAME takes 24 + 66 + 2 * 10 = 110 bytes, rounded up to 112, which puts $DATA at 152 + 112
// = 264. A default name of 12 or more characters would move $DATA and break those cases.
RecordBuilder PlainFile(const std::u16string& name = u"report.txt") {
    RecordBuilder b;
    b.StandardInformation(100, 200, 300, 0x20);
    FileNameSpec f;
    f.name = name;
    b.FileName(f);
    b.Resident(0x80, ByteVec{'h', 'i'});
    return b;
}

// The entry count at offset 6 is one sequence number plus one saved word per 512-byte stride. A
// 1024-byte record therefore has 3, and a count of 4 would need 1536 bytes. The array offset at 4
// is tried on both sides of its upper limit: 256 passes and 257 does not.
TEST(NtfsRecordHeader, FieldLimits) {
    struct Case { const char* what; std::function<void(ByteVec&)> change; bool valid; };
    const Case cases[] = {
        {"as built", [](ByteVec&) {}, true},
        {"bad magic", [](ByteVec& r) { r[0] = 'B'; }, false},
        {"count 17", [](ByteVec& r) { Put16(r, 6, 17); }, false},
        {"count 0", [](ByteVec& r) { Put16(r, 6, 0); }, false},
        {"count 4 over 1024 bytes", [](ByteVec& r) { Put16(r, 6, 4); }, false},
        {"allocated 1536", [](ByteVec& r) { Put32(r, 28, 1536); }, false},
        {"allocated 8192", [](ByteVec& r) { Put32(r, 28, 8192); }, false},
        {"usa offset 41", [](ByteVec& r) { Put16(r, 4, 41); }, false},
        {"usa offset 257", [](ByteVec& r) { Put16(r, 4, 257); }, false},
        {"usa offset 256", [](ByteVec& r) { Put16(r, 4, 256); }, true},
    };
    for (const auto& c : cases) {
        ByteVec r = PlainFile().Disk();
        c.change(r);
        EXPECT_EQ(IsValidNTFSFileRecordHeader(r), c.valid) << c.what;
    }
}

// A stride is torn when either byte of its last word is wrong, so one case flips byte 510, the low
// byte of the first stride's word, and another flips 1023, the high byte of the second's. With a
// count of 1 there are no saved words, and both check and apply succeed.
TEST(NtfsRecordFixup, GoodTornAndRepeated) {
    const ByteVec fixed = PlainFile().Image();
    struct Case { const char* what; std::function<void(ByteVec&)> change; bool check; };
    const Case cases[] = {
        {"good", [](ByteVec&) {}, true},
        {"torn first stride", [](ByteVec& r) { r[510] ^= 0xFF; }, false},
        {"torn second stride", [](ByteVec& r) { r[1023] ^= 0xFF; }, false},
        {"short image", [](ByteVec& r) { r.resize(1000); }, false},
        {"count 1: nothing to do", [](ByteVec& r) { Put16(r, 6, 1); }, true},
    };
    for (const auto& c : cases) {
        ByteVec r = PlainFile().Disk();
        c.change(r);
        const ByteVec before = r;
        EXPECT_EQ(CheckNTFSRecordFixup(r), c.check) << c.what;
        EXPECT_EQ(ApplyNTFSRecordFixup(r), c.check) << c.what;
        if (!c.check) {
            EXPECT_EQ(r, before) << c.what << ": a failed apply changes nothing";
        }
    }
    ByteVec r = PlainFile().Disk();
    ASSERT_TRUE(ApplyNTFSRecordFixup(r));
    EXPECT_EQ(r[510], fixed[510]);
    EXPECT_EQ(r[1022], fixed[1022]);
    ByteVec once = r;
    // The stride ends now hold their real data instead of the sequence number, so a second apply
    // sees them as torn and refuses. Undo still works, because the array stays in the record.
    EXPECT_FALSE(ApplyNTFSRecordFixup(r));
    EXPECT_EQ(r, once) << "a second application changes nothing";
    ASSERT_TRUE(UndoNTFSRecordFixup(r));
    EXPECT_EQ(r, PlainFile().Disk()) << "undo restores the disk form";
}

// A 4 KiB record whose attributes run past its first KiB: a filler attribute
// up to 1024, then a resident $DATA whose value crosses five stride ends.
RecordBuilder LargeRecord(const ByteVec& value) {
    RecordBuilder b(1, 40, 4096);
    b.StandardInformation(1, 2, 3, 0);
    FileNameSpec f;
    f.name = u"big";
    b.FileName(f);
    // The 24 subtracted is the filler's own resident header, so the filler ends exactly at 1024
    // and $DATA starts there. Its value then begins at 1024 + 24 = 1048, and 2600 bytes reach to
    // 3648, past the stride ends at 1536, 2048, 2560, 3072 and 3584.
    b.Resident(0x40, ByteVec(1024 - b.Offset() - 24, 0));
    b.Resident(0x80, value);
    return b;
}

TEST(NtfsRecordFixup, LargeRecordIsFixedUpInEveryStrideAndWalkedToItsBytesInUse) {
    ByteVec value(2600);
    for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<std::uint8_t>(i * 7 + 1);
    RecordBuilder b = LargeRecord(value);
    const ByteVec disk = b.Disk(0x0707);
    ASSERT_EQ(Get16(disk, 6), 9) << "nine entries: the number and eight saved words";
    // The fixed-up form: every stride end restored, the array kept as on disk.
    ByteVec fixed = b.Image();
    // The view is compared with this image over the whole record, so the 18 array bytes from 48 to
    // 65 must match the disk form too.
    std::copy(disk.begin() + 48, disk.begin() + 48 + 2 * 9, fixed.begin() + 48);

    ByteVec r = disk;
    ASSERT_TRUE(IsValidNTFSFileRecord(r));
    {
        CNTFSRecordView view(r, false);
        ASSERT_TRUE(view.IsValid());
        EXPECT_EQ(r, fixed) << "all eight strides are fixed up";
        const auto data = view.FindAttribute(0x80, 0);
        ASSERT_TRUE(data) << "an attribute starting past the first KiB is walked";
        EXPECT_EQ(data->offset, 1024u);
        const auto got = CNTFSFileRecordAttribute::GetResidentValue(data->bytes);
        ASSERT_TRUE(got);
        EXPECT_TRUE(std::equal(got->begin(), got->end(), value.begin(), value.end()));
        EXPECT_EQ(CountNTFSAttributes(view.Image(), 0x80), 1);
    }
    EXPECT_EQ(r, disk) << "the view undoes every stride";

    struct Case { const char* what; std::function<void(ByteVec&)> change; bool check; };
    const Case cases[] = {
        {"as on disk", [](ByteVec&) {}, true},
        {"torn sixth stride", [](ByteVec& x) { x[5 * 512 + 510] ^= 0xFF; }, false},
        {"torn last stride", [](ByteVec& x) { x[7 * 512 + 511] ^= 0xFF; }, false},
        // A caller holding only the first KiB fixes up the two strides it has.
        {"first KiB only", [](ByteVec& x) { x.resize(1024); }, true},
    };
    for (const auto& c : cases) {
        ByteVec x = disk;
        c.change(x);
        EXPECT_EQ(CheckNTFSRecordFixup(x), c.check) << c.what;
        if (!c.check) continue;
        ASSERT_TRUE(ApplyNTFSRecordFixup(x)) << c.what;
        // The length comes from x, so the case cut to 1024 bytes is compared with the first KiB of
        // the fixed image only.
        EXPECT_TRUE(std::equal(x.begin(), x.end(), fixed.begin())) << c.what;
    }
}

// The patched offsets follow PlainFile's layout: 56 + 4 is the length of the first attribute and
// 56 + 16 the length of its value, while 24 holds the record's bytes in use. Setting that to 280
// cuts $DATA, which spans 264 to 296, and makes the record invalid. Setting it to 296 ends the
// walk right after $DATA, so the attribute with an absurd length written at 296 is not reached and
// the record stays valid.
TEST(NtfsRecordValidation, BadFieldsEndTheWalkWithoutReadingPast) {
    struct Case { const char* what; std::function<ByteVec()> make; bool valid; };
    const Case cases[] = {
        {"plain file", [] { return PlainFile().Disk(); }, true},
        // A name no file can have here does not make the record invalid:
        // its file is listed and written under a safe name.
        {"'?' in a name", [] { return PlainFile(u"what?.txt").Disk(); }, true},
        {"'|' in a name", [] { return PlainFile(u"a|b").Disk(); }, true},
        {"'/' in a name", [] { return PlainFile(u"../x").Disk(); }, true},
        {"attribute length past the record",
         [] { auto r = PlainFile().Image(); Put32(r, 56 + 4, 5000); ToDiskForm(r, 48, 2, 9); return r; }, false},
        {"resident value past its attribute",
         [] { auto r = PlainFile().Image(); Put32(r, 56 + 16, 4000); ToDiskForm(r, 48, 2, 9); return r; }, false},
        {"name length byte larger than the attribute",
         [] {
             RecordBuilder b;
             FileNameSpec f;
             f.name = u"ok";
             b.FileName(f);
             auto r = b.Image();
             // $FILE_NAME is the first attribute here, so its name length byte lies at 56 + 24
             // (header) + 64 = 56 + 88. It claims 200 characters where the attribute holds two.
             r[56 + 88] = 200;  // the name is then bounded by the attribute
             ToDiskForm(r, 48, 2, 9);
             return r;
         },
         true},
        {"first attribute offset beyond the walk", [] { auto r = PlainFile().Image(); Put16(r, 20, 1020); ToDiskForm(r, 48, 2, 9); return r; }, true},
        {"stale bytes after the bytes in use are not walked",
         [] { auto r = PlainFile().Image(); Put32(r, 24, 296); Put32(r, 296, 0x80); Put32(r, 300, 0xFFFF0); ToDiskForm(r, 48, 2, 9); return r; },
         true},
        {"attribute cut by the bytes in use",
         [] { auto r = PlainFile().Image(); Put32(r, 24, 280); ToDiskForm(r, 48, 2, 9); return r; }, false},
        {"bytes in use above the allocated size",
         [] { auto r = PlainFile().Image(); Put32(r, 24, 2048); ToDiskForm(r, 48, 2, 9); return r; }, false},
        {"non-resident $DATA with a bad header byte",
         [] {
             RecordBuilder b;
             NonResident d;
             d.pairs = {0x05, 1, 2, 3, 4, 5, 0};
             b.Data(d);
             return b.Disk();
         },
         false},
    };
    for (const auto& c : cases) {
        ByteVec r = c.make();
        const ByteVec before = r;
        EXPECT_EQ(IsValidNTFSFileRecord(r), c.valid) << c.what;
        EXPECT_EQ(r, before) << c.what << ": the image is left as given";
    }
}

// PlainFile's layout: $STANDARD_INFORMATION at 56, $FILE_NAME at 152, $DATA
// at 264 (32 bytes), the end marker at 296, 304 bytes in use.
constexpr std::size_t kPlainData = 264;

// The extent goes in after PlainFile's resident $DATA, so the record has two attributes of type
// 0x80. The name that Extent sets keeps the second apart as a named stream.
ByteVec WithNonResident(const NonResident& d) {
    RecordBuilder b = PlainFile();
    b.Data(d, 0x80);
    return b.Disk();
}

// The mapping pairs stay the same whatever the arguments: one run of 1 cluster at LCN 0x20. Only
// the header numbers vary, so the case with its highest VCN at INT64_MAX passes although the pairs
// map a single cluster.
NonResident Extent(std::int64_t lowest, std::int64_t highest, std::int64_t allocated, std::int64_t size,
                   std::int64_t initialized) {
    NonResident d;
    d.pairs = {0x11, 0x01, 0x20, 0x00};
    d.lowestVcn = lowest;
    d.highestVcn = highest;
    d.allocated = allocated;
    d.dataSize = size;
    d.initialized = initialized;
    d.name = u"s";
    return d;
}

TEST(NtfsRecordValidation, DamagedAttributeHeadersMakeTheRecordInvalid) {
    struct Case { const char* what; std::function<ByteVec()> make; bool valid; };
    const Case cases[] = {
        {"resident header of 16 bytes",
         [] { RecordBuilder b = PlainFile(); b.Raw(0x40, false, {}); return b.Disk(); }, false},
        {"non-resident header of 40 bytes",
         [] { RecordBuilder b = PlainFile(); b.Raw(0x40, true, ByteVec(24, 0)); return b.Disk(); }, false},
        {"named stream", [] { RecordBuilder b = PlainFile(); b.Resident(0x80, {'x'}, 0, u"side"); return b.Disk(); }, true},
        {"name reaching past its attribute",
         [] {
             RecordBuilder b = PlainFile();
             const std::size_t at = b.Offset();
             b.Resident(0x80, {'x'}, 0, u"side");
             auto r = b.Image();
             // Byte 9 of an attribute is its name length in UTF-16 units, so 60 claims 120 bytes
             // in an attribute of 40.
             r[at + 9] = 60;
             ToDiskForm(r, 48, 2, 9);
             return r;
         },
         false},
        {"attributes 4 bytes off their 8-byte boundary",
         [] {
             // Four bytes go in before the first attribute and four come out of the unused tail,
             // keeping the record at 1024 bytes. The first attribute offset (56 to 60) and the
             // bytes in use (304 to 308) follow the shift, so alignment is the only thing wrong.
             auto r = PlainFile().Image();
             r.insert(r.begin() + 56, 4, 0);
             r.erase(r.begin() + 1000, r.begin() + 1004);
             Put16(r, 20, 60);
             Put32(r, 24, 308);
             ToDiskForm(r, 48, 2, 9);
             return r;
         },
         false},
        {"last attribute's length not a multiple of 8",
         [] {
             auto r = PlainFile().Image();
             // The length 26 is the 24-byte header plus the two value bytes, without padding. The
             // end marker is moved to match, to 264 + 26 = 290, so the walk would end cleanly if
             // the odd length were accepted.
             Put32(r, kPlainData + 4, 26);
             Put32(r, kPlainData + 26, 0xFFFFFFFF);
             ToDiskForm(r, 48, 2, 9);
             return r;
         },
         false},
        {"extent in order", [] { return WithNonResident(Extent(0, 0, 4096, 100, 100)); }, true},
        {"lowest VCN one past the highest (no clusters)", [] { return WithNonResident(Extent(4, 3, 0, 0, 0)); }, true},
        {"lowest VCN two past the highest", [] { return WithNonResident(Extent(5, 3, 0, 0, 0)); }, false},
        {"highest VCN at the top of the range", [] { return WithNonResident(Extent(0, INT64_MAX, 0, 0, 0)); }, true},
        {"initialized above the data size", [] { return WithNonResident(Extent(0, 0, 4096, 100, 200)); }, false},
        {"data size above the allocated size", [] { return WithNonResident(Extent(0, 1, 4096, 5000, 0)); }, false},
    };
    for (const auto& c : cases) {
        ByteVec r = c.make();
        const ByteVec before = r;
        EXPECT_EQ(IsValidNTFSFileRecord(r), c.valid) << c.what;
        EXPECT_EQ(r, before) << c.what << ": the image is left as given";
        EXPECT_EQ(CNTFSRecordView(ntfs::Bytes(r)).IsValid(), c.valid) << c.what;
    }
}

TEST(NtfsRecordValidation, NeverWritesToTheCallersBytes) {
    // Pages mapped read-only: a test that fixes the record up in place, even
    // for a moment, faults here.
    RecordBuilder b = PlainFile();
    // An attribute list with one 32-byte entry: type 0x80, with its file reference, record 77, at
    // offset 16. This lets the list parser run over the read-only pages as well.
    b.Resident(0x20, [] {
        ByteVec entry(32, 0);
        Put32(entry, 0, 0x80);
        Put16(entry, 4, 32);
        Put64(entry, 16, 77);
        return entry;
    }());
    ReadOnlyBytes record(b.Disk());
    ASSERT_TRUE(record.Ok());
    EXPECT_TRUE(IsValidNTFSFileRecord(record.Span()));
    EXPECT_TRUE(CNTFSRecordView(ntfs::Bytes(record.Span())).IsValid());
    const auto refs = ParseNTFSAttributeList(record.Span(), 0, 8, nullptr);
    ASSERT_TRUE(refs);
    EXPECT_TRUE(refs->Contains(77));
    EXPECT_TRUE(CNTFSFileRecord(record.Span(), 0, nullptr, refs.get()).HasImage());
}

TEST(NtfsRecordView, ShowsFixedUpBytesForItsLifetime) {
    ByteVec disk = PlainFile().Disk();
    const ByteVec fixed = PlainFile().Image();
    {
        CNTFSRecordView view(disk, false);
        ASSERT_TRUE(view.IsValid());
        EXPECT_EQ(disk[510], fixed[510]);
        auto fn = view.FindAttribute(0x30, 0);
        ASSERT_TRUE(fn);
        EXPECT_EQ(FN::GetName(fn->bytes), u"report.txt");
        EXPECT_EQ(view.GetRecordNumberField(), 40u);
        EXPECT_TRUE(view.HasRecordNumberField());
    }
    EXPECT_EQ(disk, PlainFile().Disk()) << "the view undoes its fix-up";
    CNTFSRecordView already(fixed);
    EXPECT_TRUE(already.IsValid()) << "an image already fixed up is used as it is";
    ByteVec bad = disk;
    bad[0] = 'X';
    EXPECT_FALSE(CNTFSRecordView(bad, false).IsValid());
}

// The value 0x6 is hidden (0x2) plus system (0x4). The name must match in case, and an extension
// record yields no number. With 0x2 alone "$MFT" still yields number 0 but does not count as a
// metadata file, so the two functions have to be checked separately.
TEST(NtfsMetadataFiles, NumbersComeFromTheFirstName) {
    struct Case { std::u16string name; std::uint32_t si; bool extension; std::int64_t number; bool metadata; };
    const Case cases[] = {
        {u"$MFT", 0x6, false, 0, true},
        {u"$LogFile", 0x6, false, 2, true},
        {u".", 0x6, false, 5, true},
        {u"$Reparse", 0x6, false, 34, true},
        {u"$mft", 0x6, false, -1, false},
        {u"$MFT", 0x2, false, 0, false},
        {u"$MFT", 0x6, true, -1, false},
        {u"notes", 0x6, false, -1, false},
    };
    for (const auto& c : cases) {
        RecordBuilder b;
        if (c.extension) b.Base(7);
        b.StandardInformation(0, 0, 0, c.si);
        FileNameSpec f;
        f.name = c.name;
        b.FileName(f);
        ByteVec r = b.Disk();
        CNTFSRecordView view(r, false);
        ASSERT_TRUE(view.IsValid());
        EXPECT_EQ(GetNTFSMetadataFileNumber(view), c.number);
        EXPECT_EQ(IsNTFSMetadataFile(view), c.metadata);
        // The extension case expects true here, although its number is -1: this test goes by name
        // and flags, not by the base reference. The view is still alive, so r is passed in its
        // fixed-up form.
        EXPECT_EQ(IsNTFSMftRecord(ntfs::Bytes(r)), c.name == u"$MFT" && c.si == 0x6);
    }
    RecordBuilder noName;
    noName.StandardInformation(0, 0, 0, 6);
    ByteVec r = noName.Disk();
    EXPECT_EQ(GetNTFSMetadataFileNumber(CNTFSRecordView(ntfs::Bytes(r))), -1);
}

ByteVec VolumeRecord(const std::u16string& label, std::uint32_t si = 0x6, std::size_t padTo = 0) {
    RecordBuilder b(1, 3);
    b.StandardInformation(0, 0, 0, si);
    FileNameSpec f;
    f.name = u"$Volume";
    b.FileName(f);
    // Places the label attribute exactly at padTo, the 24 being the filler's header. The condition
    // also keeps the unsigned subtraction from wrapping when padTo is 0 or too small for a filler.
    if (padTo > b.Offset() + 24) b.Resident(0x40, ByteVec(padTo - b.Offset() - 24, 0));
    b.Resident(0x60, Utf16(label));
    return b.Disk();
}

// The 60 characters of the long label make 120 bytes in UTF-8, and 40 of them fill the limit of
// 80. In the padded cases the label's header starts at 992 or 976, so the 8 bytes of "DATA" end at
// 1024, which is refused, or at 1008, which is read.
TEST(NtfsVolumeLabel, ReadOnlyFromAValidVolumeRecordInsideItsFirst1024Bytes) {
    std::u16string longLabel;
    std::string cut;
    for (int i = 0; i < 60; ++i) longLabel += u'\u00e9';  // 2 bytes each in UTF-8
    for (int i = 0; i < 40; ++i) cut += "\xc3\xa9";
    struct Case { const char* what; ByteVec record; std::string label; };
    const Case cases[] = {
        {"plain label", VolumeRecord(u"DATA"), "DATA"},
        {"empty label", VolumeRecord(u""), ""},
        {"cut at 80 bytes on a character boundary", VolumeRecord(longLabel), cut},
        {"not marked hidden and system", VolumeRecord(u"DATA", 0x20), "untouched"},
        {"value reaching the 1024th byte", VolumeRecord(u"DATA", 0x6, 1024 - 24 - 8), "untouched"},
        {"value ending well before", VolumeRecord(u"DATA", 0x6, 1024 - 24 - 8 - 16), "DATA"},
        {"not a record", ByteVec(1024, 0), "untouched"},
    };
    for (const auto& c : cases) {
        ByteVec r = c.record;
        const ByteVec before = r;
        // The preset text tells a refused record, which leaves the string alone, from an empty
        // label, which clears it.
        std::string out = "untouched";
        GetNTFSVolumeName(r, out);
        EXPECT_EQ(out, c.label) << c.what;
        EXPECT_EQ(r, before) << c.what;
    }
}

}  // namespace
