// The descriptor table: every type code is answered by exactly one
// descriptor, with the names, property kinds and tree kinds the separate
// tables used to give; a filled-in slot is seen through every code of its
// descriptor.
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
};

// Every FileSystemTypeCode constant, with what the old tables gave for it.
constexpr Case kCases[] = {
    {kFsFat12, "fat", "FAT12", kPropertyKindFat, 0},     {kFsFat16, "fat", "FAT16", kPropertyKindFat, 0},
    {kFsFat32, "fat", "FAT32", kPropertyKindFat, 0},     {kFsNtfs, "ntfs", "NTFS", kPropertyKindNtfs, 1},
    {kFsExt2, "ext", "EXT2", kPropertyKindNone, 2},      {kFsExt3, "ext", "EXT3", kPropertyKindNone, 2},
    {kFsRaw, "raw", "RAW", kPropertyKindRaw, 3},         {kFsExFat, "exfat", "EXFAT", kPropertyKindExFat, 4},
    {kFsUnknown, "unknown", "UNKNOWN", kPropertyKindNone, 6},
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
        EXPECT_EQ(d->treeKind, c.treeKind);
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
