// The builder's tree kind of every type code, through the descriptors.
#include <gtest/gtest.h>

#include "engine/FileSystemTypes.h"
#include "engine/builder/CDirectoryTreeBuilder.h"

namespace {

// Each row pairs a type code with the kind expected of it. The three FAT widths share one kind
// while exFAT keeps its own, raw means carved, and unknown and unallocated both fall to kOther.
TEST(TreeKindOfType, EveryTypeCodeGivesItsFileSystemsTreeKind) {
    struct Case {
        FileSystemTypeCode code;
        TreeKind kind;
    };
    const Case cases[] = {{FsType::kFat12, TreeKind::kFat},          {FsType::kFat16, TreeKind::kFat},
                          {FsType::kFat32, TreeKind::kFat},          {FsType::kNtfs, TreeKind::kNtfs},
                          {FsType::kExt2, TreeKind::kExt},           {FsType::kExt3, TreeKind::kExt},
                          {FsType::kRaw, TreeKind::kCarved},         {FsType::kExFat, TreeKind::kExFat},
                          {FsType::kUnknown, TreeKind::kOther},      {FsType::kUnallocated, TreeKind::kOther}};
    // A wrong row does not stop the loop, and the stored code printed with it tells which row
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(CDirectoryTreeBuilder::TreeKindOfType(c.code), c.kind) << ToStoredCode(c.code);
}

}  // namespace
