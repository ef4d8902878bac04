// The descriptor table: every type code is answered by exactly one
// descriptor, with the names, property kinds, tree kinds and search kinds the
// separate numberings used to give; a filled-in slot is seen through every
// code of its descriptor.
#include "storage/volumes/FileSystemTable.h"

#include "engine/search/IFileSystemSearchController.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    std::int32_t code;
    const char* id;
    const char* name;
    int propertyKind;
    int treeKind;
    int searchKind;
};

// Every FileSystemTypeCode constant, with what the old numberings gave for it:
// the builder's tree kind and the deep search's kind (6: none).
constexpr Case kCases[] = {
    {kFsFat12, "fat", "FAT12", kPropertyKindFat, 0, 1},     {kFsFat16, "fat", "FAT16", kPropertyKindFat, 0, 1},
    {kFsFat32, "fat", "FAT32", kPropertyKindFat, 0, 1},     {kFsNtfs, "ntfs", "NTFS", kPropertyKindNtfs, 1, 0},
    {kFsExt2, "ext", "EXT2", kPropertyKindNone, 2, 6},      {kFsExt3, "ext", "EXT3", kPropertyKindNone, 2, 6},
    {kFsRaw, "raw", "RAW", kPropertyKindRaw, 3, 2},         {kFsExFat, "exfat", "EXFAT", kPropertyKindExFat, 4, 4},
    {kFsUnknown, "unknown", "UNKNOWN", kPropertyKindNone, 6, 6},
};

TEST(FileSystemTable, EveryTypeCodeHasExactlyOneDescriptorWithItsOldNames) {
    const auto all = FileSystemTable::All();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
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
    // No descriptor answers for a code outside the set, nor for a kind no
    // file system has (2 was never used; -1 is "none").
    for (std::int32_t code : {-1, 8, 10, 0x7FFFFFFF}) {
        EXPECT_FALSE(FileSystemTable::Find(code)) << code;
        EXPECT_EQ(FileSystemTable::NameOf(code), nullptr) << code;
        EXPECT_EQ(FileSystemTable::TreeKindOf(code), TreeKind::kOther) << code;
        EXPECT_EQ(FileSystemTable::SearchKindOf(code), SearchKind::kNone) << code;
    }
    for (int kind : {int{kPropertyKindNone}, 2, 5}) EXPECT_FALSE(FileSystemTable::FindByPropertyKind(kind)) << kind;
}

TEST(FileSystemTable, DescriptorsComeInAnalysisOrder) {
    std::string order;
    for (const FileSystemDescriptor& d : FileSystemTable::All()) order += std::string(d.id) + " ";
    EXPECT_EQ(order, "ntfs fat raw exfat ext unknown ");
}

TEST(FileSystemTable, AFilledSlotServesEveryCodeOfItsDescriptorAndIsPutBack) {
    const PropertyCreator before = FileSystemTable::MakerOf(kFsFat12, &FileSystemMakers::createProperties);
    {
        ScopedFileSystemMaker<QuickSearchCreator> quick(kFsFat16, &FileSystemMakers::quickSearch, [] { return nullptr; });
        for (std::int32_t code : {kFsFat12, kFsFat16, kFsFat32}) {
            EXPECT_TRUE(FileSystemTable::MakerOf(code, &FileSystemMakers::quickSearch)) << code;
            EXPECT_TRUE(FileSystemTable::Find(code)->makers.quickSearch) << code;
        }
        EXPECT_FALSE(FileSystemTable::MakerOf(kFsExFat, &FileSystemMakers::quickSearch));
        // Another slot of the same descriptor filled meanwhile stays.
        FileSystemTable::Fill(kFsFat32, [](FileSystemMakers& s) { s.initFolder = [](IFileProperties&, const char*) {}; });
    }
    EXPECT_FALSE(FileSystemTable::MakerOf(kFsFat32, &FileSystemMakers::quickSearch));
    EXPECT_TRUE(FileSystemTable::MakerOf(kFsFat32, &FileSystemMakers::initFolder));
    FileSystemTable::Fill(kFsFat32, [](FileSystemMakers& s) { s.initFolder = nullptr; });
    EXPECT_FALSE(FileSystemTable::Fill(8, [](FileSystemMakers&) {}));
    EXPECT_EQ(static_cast<bool>(before), static_cast<bool>(FileSystemTable::MakerOf(kFsFat12, &FileSystemMakers::createProperties)));
}

}  // namespace
