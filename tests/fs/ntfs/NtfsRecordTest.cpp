#include "fs/ntfs/NtfsMetadataFiles.h"
#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsVolumeName.h"

#include "tests/fs/ntfs/NtfsTestRecords.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ntfstest;

namespace {

using FN = CNTFSFileRecordFileNameAttribute;

RecordBuilder PlainFile(const std::u16string& name = u"report.txt") {
    RecordBuilder b;
    b.StandardInformation(100, 200, 300, 0x20);
    FileNameSpec f;
    f.name = name;
    b.FileName(f);
    b.Resident(0x80, ByteVec{'h', 'i'});
    return b;
}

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
    EXPECT_FALSE(ApplyNTFSRecordFixup(r));
    EXPECT_EQ(r, once) << "a second application changes nothing";
    ASSERT_TRUE(UndoNTFSRecordFixup(r));
    EXPECT_EQ(r, PlainFile().Disk()) << "undo restores the disk form";
}

TEST(NtfsRecordFixup, LargeRecordOnlyFirstTwoStridesAndWalkEndsAt1016) {
    RecordBuilder b(1, 40, 4096);
    b.StandardInformation(1, 2, 3, 0);
    FileNameSpec f;
    f.name = u"big";
    b.FileName(f);
    // Fill up to just below 1016 with a padding attribute, then put a $DATA
    // beyond it: the walk must not see it.
    const std::size_t pad = 1016 - b.Offset() + 8;
    b.Resident(0x40, ByteVec(pad - 24, 0));
    ASSERT_GE(b.Offset(), 1016u);
    b.Resident(0x80, ByteVec{'x'});
    ByteVec r = b.Image();
    ToDiskForm(r, 48, 8, 0x0707);
    ASSERT_TRUE(IsValidNTFSFileRecord(r));
    ASSERT_TRUE(ApplyNTFSRecordFixup(r));
    EXPECT_EQ(Get16(r, 3 * 512 + 510), 0x0707) << "strides beyond the second stay as on disk";
    EXPECT_FALSE(FindNTFSAttribute(r, 0x80, 0).has_value());
    EXPECT_TRUE(FindNTFSAttribute(r, 0x40, 0).has_value());

}

TEST(NtfsRecordValidation, BadFieldsEndTheWalkWithoutReadingPast) {
    struct Case { const char* what; std::function<ByteVec()> make; bool valid; };
    const Case cases[] = {
        {"plain file", [] { return PlainFile().Disk(); }, true},
        {"'?' in a name", [] { return PlainFile(u"what?.txt").Disk(); }, false},
        {"'|' in a name", [] { return PlainFile(u"a|b").Disk(); }, false},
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
             r[56 + 88] = 200;  // the name is then bounded by the attribute
             ToDiskForm(r, 48, 2, 9);
             return r;
         },
         true},
        {"first attribute offset beyond the walk", [] { auto r = PlainFile().Image(); Put16(r, 20, 1020); ToDiskForm(r, 48, 2, 9); return r; }, true},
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
    if (padTo > b.Offset() + 24) b.Resident(0x40, ByteVec(padTo - b.Offset() - 24, 0));
    b.Resident(0x60, Utf16(label));
    return b.Disk();
}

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
        std::string out = "untouched";
        GetNTFSVolumeName(r, out);
        EXPECT_EQ(out, c.label) << c.what;
        EXPECT_EQ(r, before) << c.what;
    }
}

}  // namespace
