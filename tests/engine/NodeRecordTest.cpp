// Saved records of file-system nodes and kind-tagged properties: written
// field by field, read back equal, and damaged records fail cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/CFileNode.h"
#include "engine/CMemoryRSData.h"
#include "engine/CRSException.h"
#include "engine/RSStreamIO.h"
#include "platform/os/ByteReader.h"
#include "tests/engine/TestFileProperties.h"

namespace {

// Builds a volume node with one file below it. The result is a raw pointer that the caller must
// put straight into a FileNodeTreePtr, which then frees the whole tree.
CFileSystemNode* SampleNode(const char* label) {
    auto* fs = CreateFileSystemNode().release();
    fs->SetPartitionInfo(0x123456789A, 64);
    fs->SetFileSystemType(FsType::kExFat);
    fs->SetVolumeLabel(label);
    auto* file = CreateFileNode().release();
    // The size needs more than 32 bits, so a field cut to 32 bits would show up as 1. The two
    // attributes make the file count in both attribute counters, which the test reads at offsets
    // 24 and 32.
    file->SetProperties(TestFileProperties::Make("f", 0x1'0000'0001, kAttrCompressed | kAttrCounted4000));
    fs->AddChild(file);
    fs->RecountStatistics();
    fs->ToggleCheck(file, 0);
    fs->ToggleCheck(file, 0);  // checked counters are non-zero before the save
    return fs;
}

TEST(FileSystemNodeRecord, FieldsLandAtTheirOffsetsAndLoadBackEqual) {
    FileNodeTreePtr owner(SampleNode("Backup"));
    auto* fs = static_cast<CFileSystemNode*>(owner.get());
    // Without a non-zero checked counter here, the zeros expected at offsets 4, 16, 28 and 36
    // would prove nothing about Save.
    ASSERT_EQ(fs->Statistics().checkedFileCount, 1);
    CMemoryRSData out;
    EXPECT_EQ(fs->Save(out), 1);
    // The label follows the 60-byte header without a terminator; its length stands in the header's
    // last four bytes, at offset 56.
    ASSERT_EQ(out.Bytes().size(), CFileSystemNode::kRecordHeaderSize + 6);

    platform::ByteReader r(out.Bytes().data(), out.Bytes().size());
    EXPECT_EQ(r.I32(0), 1);                 // files
    EXPECT_EQ(r.I32(4), 0);                 // checked counters are written as 0
    EXPECT_EQ(r.I64(8), 0x1'0000'0001);
    EXPECT_EQ(r.I64(16), 0);
    EXPECT_EQ(r.I32(24), 1);
    EXPECT_EQ(r.I32(28), 0);
    EXPECT_EQ(r.I32(32), 1);
    EXPECT_EQ(r.I32(36), 0);
    EXPECT_EQ(r.I64(40), 0x123456789A);
    EXPECT_EQ(r.I32(48), 64);
    EXPECT_EQ(r.I32(52), 7);  // exFAT's stored number
    EXPECT_EQ(r.I32(56), 6);
    EXPECT_EQ(std::memcmp(out.Bytes().data() + 60, "Backup", 6), 0);

    CMemoryRSData in(out.Bytes());
    FileNodeTreePtr loadedOwner(CreateFileSystemNode().release());
    auto* loaded = static_cast<CFileSystemNode*>(loadedOwner.get());
    EXPECT_EQ(loaded->Load(in), 1);
    EXPECT_EQ(in.Remaining(), 0u);
    // Save drops the checked counters, so the loaded node can equal the original only after these
    // four are cleared in the copy. A new checked counter in the statistics would need the same
    // treatment here.
    FileTreeStatistics expected = fs->Statistics();
    expected.checkedFileCount = 0;
    expected.checkedSize = 0;
    expected.checkedCompressedCount = 0;
    expected.checkedCount4000 = 0;
    EXPECT_EQ(loaded->Statistics(), expected);
    EXPECT_STREQ(loaded->GetVolumeLabel(), "Backup");
    EXPECT_EQ(loaded->GetFileSystemType(), FsType::kExFat);
    std::int64_t start = 0;
    std::int32_t spc = 0;
    loaded->GetPartitionInfo(&start, &spc);
    EXPECT_EQ(start, 0x123456789A);
    EXPECT_EQ(spc, 64);
    // Plain nodes have no record; a loaded node keeps the constructor's IDs.
    EXPECT_EQ(loaded->GetID(), -1);
    EXPECT_EQ(loaded->GetCheckState(), kChecked);
}

TEST(FileSystemNodeRecord, ATypeNumberOutsideTheCodesLoadsAsAnUnknownTypeMarkedSo) {
    FileNodeTreePtr owner(SampleNode("Backup"));
    CMemoryRSData out;
    static_cast<CFileSystemNode*>(owner.get())->Save(out);
    for (const std::int32_t stored : {7, 10, -1}) {
        std::vector<std::uint8_t> bytes = out.Bytes();
        // Overwrites the type field at offset 52 in little-endian order. The cast to unsigned
        // turns -1 into 0xFFFFFFFF, so the shifts give four 0xFF bytes.
        for (std::size_t i = 0; i < 4; ++i)
            bytes[52 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(stored) >> (8 * i));
        CMemoryRSData in(std::move(bytes));
        FileNodeTreePtr loadedOwner(CreateFileSystemNode().release());
        auto* loaded = static_cast<CFileSystemNode*>(loadedOwner.get());
        EXPECT_EQ(loaded->Load(in), 1) << stored;
        // Only 7 is a valid code among the three. The others must not fail the load: the node gets
        // kUnknown, and the flag tells a foreign number from a recognised one.
        const bool known = stored == 7;
        EXPECT_EQ(loaded->GetFileSystemType(), known ? FsType::kExFat : FsType::kUnknown) << stored;
        EXPECT_EQ(loaded->HasKnownStoredType(), known) << stored;
        // A copy has to carry the flag along, since its kUnknown type alone doesn't say that the
        // record held a foreign number.
        const FileNodePtr copy = loaded->Clone();
        EXPECT_EQ(static_cast<const CFileSystemNode&>(*copy).HasKnownStoredType(), known) << stored;
    }
}

TEST(FileSystemNodeRecord, LabelsAreCutTo40BytesAndAbsentLabelsWriteNothing) {
    struct Case {
        const char* what;
        const char* label;  // null: no label
        std::string stored;
        bool loadsLabel;
    };
    const std::string fifty(50, 'L');
    // A plain cut at 40 bytes would keep 0xC3 without its second byte, so the stored label has to
    // fall back to the 39 letters before it.
    const std::string accented = std::string(39, 'a') + "\xC3\xA9";  // 41 bytes, the last character two bytes
    const Case cases[] = {
        {"no label", nullptr, "", false},
        {"empty label", "", "", false},
        {"50 characters keep 40", fifty.c_str(), fifty.substr(0, 40), true},
        {"a cut never splits a character", accented.c_str(), std::string(39, 'a'), true},
    };
    for (const Case& c : cases) {
        FileNodeTreePtr owner(CreateFileSystemNode().release());
        auto* fs = static_cast<CFileSystemNode*>(owner.get());
        fs->SetVolumeLabel(c.label);
        CMemoryRSData out;
        fs->Save(out);
        ASSERT_EQ(out.Bytes().size(), CFileSystemNode::kRecordHeaderSize + c.stored.size()) << c.what;
        // The length field has to give the size after the cut; the length of the label as set
        // would point Load past the end of the record.
        EXPECT_EQ(platform::le32(out.Bytes(), 56), c.stored.size()) << c.what;
        CMemoryRSData in(out.Bytes());
        FileNodeTreePtr back(CreateFileSystemNode().release());
        auto* loaded = static_cast<CFileSystemNode*>(back.get());
        // The earlier label shows that loading a record with length 0 clears the label to null and
        // doesn't just leave it as it was.
        loaded->SetVolumeLabel("old");
        loaded->Load(in);
        if (c.loadsLabel)
            EXPECT_EQ(std::string(loaded->GetVolumeLabel()), c.stored) << c.what;
        else
            EXPECT_EQ(loaded->GetVolumeLabel(), nullptr) << c.what;
    }
}

TEST(FileSystemNodeRecord, TruncatedOrOversizedRecordsFailAndLeaveTheNodeAlone) {
    FileNodeTreePtr owner(SampleNode("Label"));
    CMemoryRSData out;
    owner->Save(out);
    const std::vector<std::uint8_t> good = out.Bytes();

    std::vector<std::vector<std::uint8_t>> bad;
    // Takes each proper prefix, from the empty record up to one that lacks just the last label
    // byte. Cuts inside the header and cuts inside the label are both covered.
    for (std::size_t cut = 0; cut < good.size(); ++cut) bad.emplace_back(good.begin(), good.begin() + cut);
    // Replaces the label length at offset 56 with negative values, with 41, which is one above the
    // 40-byte limit, and with a huge one. Load must refuse these before it uses them as a size.
    for (std::int32_t n : {-1, 41, 0x7FFFFFFF, INT32_MIN}) {
        auto b = good;
        for (int i = 0; i < 4; ++i) b[56 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(n) >> (8 * i));
        bad.push_back(b);
    }
    for (const auto& bytes : bad) {
        CMemoryRSData in(bytes);
        FileNodeTreePtr target(CreateFileSystemNode().release());
        auto* fs = static_cast<CFileSystemNode*>(target.get());
        fs->SetVolumeLabel("keep");
        // Caught by hand, not with EXPECT_THROW, because the error code matters as well: bad
        // lengths and short streams both have to report kRSBadData.
        try {
            fs->Load(in);
            ADD_FAILURE() << "a record of " << bytes.size() << " bytes loaded";
        } catch (const CRSException& e) {
            EXPECT_EQ(e.GetCode(), kRSBadData);
        }
        // The record holds another label and the exFAT type, so a Load that set fields while still
        // reading would be seen here. It has to read and check the whole record before it changes
        // the node.
        EXPECT_STREQ(fs->GetVolumeLabel(), "keep");
        EXPECT_EQ(fs->GetFileSystemType(), FsType::kUnknown);
    }
}

TEST(PropertiesRecord, KindTaggedSaveAndLoadRoundTrip) {
    // Must outlive the load: the saved kind number is turned back into an object through the maker
    // registered here.
    ScopedTestKinds kinds;
    const auto p = TestFileProperties::Make("r\xC3\xA9sum\xC3\xA9.txt", 4097, kAttrArchive);
    TestFileProperties* t = p.get();
    t->times[0] = 1;
    t->times[1] = 0x01D9000000000000;
    t->times[2] = UINT64_MAX;
    t->state = kStateDeleted;
    // The mark isn't part of the record, so this 9 must come back as 0.
    t->mark = 9;
    CNoneResidentNTFSDataRunList runs;
    runs.AddRun({1000, 16});
    runs.AddRun({DataRun::kSparse, 4});
    t->runs = PackedDataRuns::Pack(&runs);

    CMemoryRSData out;
    EXPECT_EQ(SaveFileProperties(*p, out), 1);
    // The kind number goes first, ahead of what the object saves itself, because the loader needs
    // it to choose the class.
    EXPECT_EQ(platform::le32(out.Bytes(), 0), static_cast<std::uint32_t>(TestFileProperties::kKind));
    CMemoryRSData in(out.Bytes());
    FilePropertiesRef loaded = LoadFileProperties(in);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(in.Remaining(), 0u);
    // A count of 1 shows that the returned reference is the sole owner. One more would leak the
    // object, as nobody would release it.
    EXPECT_EQ(loaded->GetRefCount(), 1);
    EXPECT_STREQ(loaded->GetName(), p->GetName());
    EXPECT_EQ(loaded->GetFileSize(), 4097);
    EXPECT_EQ(loaded->GetAttributes(), kAttrArchive);
    EXPECT_EQ(loaded->GetTime1(), 1u);
    EXPECT_EQ(loaded->GetTime2(), 0x01D9000000000000u);
    EXPECT_EQ(loaded->GetTime3(), UINT64_MAX);
    EXPECT_EQ(loaded->GetState(), kStateDeleted);
    EXPECT_EQ(loaded->GetMark(), 0);
    auto list = loaded->CreateDataRunList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Runs(), runs.Runs());
}

TEST(PropertiesRecord, UnknownKindsConsumeOnlyTheKind) {
    ScopedTestKinds kinds;
    // An unknown kind gives an empty reference and no exception. The length of its data can't be
    // known, so the stream stays right behind the four kind bytes and the caller can't go on to a
    // next record.
    for (std::int32_t kind : {2, 5, -1, 1000}) {
        CMemoryRSData out;
        WriteStreamInt32(kind, out);
        WriteStreamInt32(0x5A5A5A5A, out);  // what follows stays unread
        CMemoryRSData in(out.Bytes());
        EXPECT_FALSE(LoadFileProperties(in)) << kind;
        EXPECT_EQ(in.Position(), 4u) << kind;
    }
}

TEST(PropertiesRecord, StreamFailureReleasesThePartlyLoadedObject) {
    ScopedTestKinds kinds;
    const int alive = TestFileProperties::liveCount;
    const auto p = TestFileProperties::Make("name", 1, 0);
    CMemoryRSData out;
    SaveFileProperties(*p, out);
    // Starts at 4 so that the kind is whole and the object already exists when the stream runs
    // out. Shorter cuts would fail before there was anything to release.
    for (std::size_t cut = 4; cut < out.Bytes().size(); ++cut) {
        CMemoryRSData in({out.Bytes().begin(), out.Bytes().begin() + static_cast<std::ptrdiff_t>(cut)});
        EXPECT_THROW(LoadFileProperties(in), CRSException) << cut;
    }
    EXPECT_EQ(TestFileProperties::liveCount, alive + 1);  // only `p` is alive
}

TEST(PropertiesReference, OneAddRefAndTwoReleasesDeleteExactlyOnce) {
    const int alive = TestFileProperties::liveCount;
    // release() hands over the pointer without lowering the count, so the one reference still has
    // to be given back by hand.
    IFileProperties* p = TestFileProperties::Make("x", 0, 0).release();  // counted by hand below
    EXPECT_EQ(p->GetRefCount(), 1);
    p->AddRef();
    EXPECT_EQ(p->GetRefCount(), 2);
    p->Release();
    EXPECT_EQ(TestFileProperties::liveCount, alive + 1);
    p->Release();
    // The second Release takes the count to zero and the destructor lowers liveCount. The static
    // counter is read because `p` no longer points to an object.
    EXPECT_EQ(TestFileProperties::liveCount, alive);
}

}  // namespace
