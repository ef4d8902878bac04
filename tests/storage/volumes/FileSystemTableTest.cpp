// The descriptor table: every type code is answered by exactly one
// descriptor, with the names, property kinds, tree kinds and search kinds the
// separate numberings used to give; a filled-in slot is seen through every
// code of its descriptor.
#include "storage/volumes/FileSystemTable.h"

#include "engine/search/IFileSystemSearchController.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace {

struct Case {
    FileSystemTypeCode code;
    const char* id;
    const char* name;
    int propertyKind;
    int treeKind;
    int searchKind;
};

// Every FileSystemTypeCode constant, with what the old numberings gave for it:
// the builder's tree kind and the deep search's kind (6: none).
constexpr Case kCases[] = {
    {FsType::kFat12, "fat", "FAT12", kPropertyKindFat, 0, 1},     {FsType::kFat16, "fat", "FAT16", kPropertyKindFat, 0, 1},
    {FsType::kFat32, "fat", "FAT32", kPropertyKindFat, 0, 1},     {FsType::kNtfs, "ntfs", "NTFS", kPropertyKindNtfs, 1, 0},
    {FsType::kExt2, "ext", "EXT2", kPropertyKindNone, 2, 6},      {FsType::kExt3, "ext", "EXT3", kPropertyKindNone, 2, 6},
    {FsType::kRaw, "raw", "RAW", kPropertyKindRaw, 3, 2},         {FsType::kExFat, "exfat", "EXFAT", kPropertyKindExFat, 4, 4},
    {FsType::kUnknown, "unknown", "UNKNOWN", kPropertyKindNone, 6, 6},
};

TEST(FileSystemTable, EveryTypeCodeHasExactlyOneDescriptorWithItsOldNames) {
    const auto all = FileSystemTable::All();
    for (const Case& c : kCases) {
        SCOPED_TRACE(ToStoredCode(c.code));
        int answering = 0;
        for (const FileSystemDescriptor& d : all) answering += d.Answers(c.code) ? 1 : 0;
        EXPECT_EQ(answering, 1);
        const auto d = FileSystemTable::Find(c.code);
        ASSERT_TRUE(d);
        EXPECT_STREQ(d->id, c.id);
        EXPECT_STREQ(d->NameOf(c.code), c.name);
        EXPECT_STREQ(FileSystemTable::NameOf(c.code), c.name);
        EXPECT_EQ(FileSystemTable::Data(c.code), FileSystemTable::Data(d->types.front().code));
        EXPECT_EQ(d->propertyKind, c.propertyKind);
        EXPECT_EQ(static_cast<int>(d->treeKind), c.treeKind);
        EXPECT_EQ(static_cast<int>(d->searchKind), c.searchKind);
        EXPECT_EQ(FileSystemTable::TreeKindOf(c.code), d->treeKind);
        EXPECT_EQ(FileSystemTable::SearchKindOf(c.code), d->searchKind);
        if (c.propertyKind != kPropertyKindNone) {
            const auto byKind = FileSystemTable::FindByPropertyKind(c.propertyKind);
            ASSERT_TRUE(byKind);
            EXPECT_STREQ(byKind->id, c.id);
        }
    }
    // No descriptor answers for an unallocated gap, nor for a kind no file
    // system has objects of (ext has none; -1 is "none").
    const FileSystemTypeCode gap = FsType::kUnallocated;
    EXPECT_FALSE(FileSystemTable::Find(gap));
    EXPECT_EQ(FileSystemTable::NameOf(gap), nullptr);
    EXPECT_EQ(FileSystemTable::TreeKindOf(gap), TreeKind::kOther);
    EXPECT_EQ(FileSystemTable::SearchKindOf(gap), SearchKind::kNone);
    for (int kind : {int{kPropertyKindNone}, int{kPropertyKindExt}, 5})
        EXPECT_FALSE(FileSystemTable::FindByPropertyKind(kind)) << kind;
}

// The numbers the codes are stored as in saved scans and partition rows, and
// what a stored number outside them reads as.
TEST(FileSystemTypeCode, StoredNumbersNameTheirCodesAndNoOthers) {
    const struct {
        std::int32_t stored;
        std::optional<FileSystemTypeCode> code;
    } cases[] = {
        {0, FsType::kFat12}, {1, FsType::kFat16}, {2, FsType::kFat32},       {3, FsType::kNtfs},
        {4, FsType::kExt2},  {5, FsType::kExt3},  {6, FsType::kRaw},         {7, FsType::kExFat},
        {8, FsType::kUnallocated},                {9, FsType::kUnknown},     {10, std::nullopt},
        {-1, std::nullopt},  {0x7FFFFFFF, std::nullopt},                     {INT32_MIN, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TypeCodeFromStored(c.stored), c.code) << c.stored;
        if (c.code) {
            EXPECT_EQ(ToStoredCode(*c.code), c.stored);
        }
    }
}

TEST(FileSystemTable, DescriptorsComeInAnalysisOrder) {
    std::string order;
    for (const FileSystemDescriptor& d : FileSystemTable::All()) order += std::string(d.id) + " ";
    EXPECT_EQ(order, "ntfs fat raw exfat ext unknown ");
}

TEST(FileSystemTable, AFilledSlotServesEveryCodeOfItsDescriptorAndIsPutBack) {
    const PropertyCreator before = FileSystemTable::MakerOf(FsType::kFat12, &FileSystemMakers::createProperties);
    {
        ScopedFileSystemMaker<QuickSearchCreator> quick(FsType::kFat16, &FileSystemMakers::quickSearch, [] { return nullptr; });
        for (FileSystemTypeCode code : {FsType::kFat12, FsType::kFat16, FsType::kFat32}) {
            EXPECT_TRUE(FileSystemTable::MakerOf(code, &FileSystemMakers::quickSearch)) << ToStoredCode(code);
            EXPECT_TRUE(FileSystemTable::Find(code)->makers.quickSearch) << ToStoredCode(code);
        }
        EXPECT_FALSE(FileSystemTable::MakerOf(FsType::kExFat, &FileSystemMakers::quickSearch));
        // Another slot of the same descriptor filled meanwhile stays.
        FileSystemTable::Fill(FsType::kFat32, [](FileSystemMakers& s) { s.initFolder = [](IFileProperties&, const char*) {}; });
    }
    EXPECT_FALSE(FileSystemTable::MakerOf(FsType::kFat32, &FileSystemMakers::quickSearch));
    EXPECT_TRUE(FileSystemTable::MakerOf(FsType::kFat32, &FileSystemMakers::initFolder));
    FileSystemTable::Fill(FsType::kFat32, [](FileSystemMakers& s) { s.initFolder = nullptr; });
    EXPECT_FALSE(FileSystemTable::Fill(FsType::kUnallocated, [](FileSystemMakers&) {}));
    EXPECT_EQ(static_cast<bool>(before), static_cast<bool>(FileSystemTable::MakerOf(FsType::kFat12, &FileSystemMakers::createProperties)));
}

}  // namespace
