// The builder's tree kind of every type code, through the descriptors.
#include <gtest/gtest.h>

#include "engine/FileSystemTypes.h"
#include "engine/builder/CDirectoryTreeBuilder.h"

namespace {

TEST(TreeKindOfType, EveryTypeCodeGivesItsFileSystemsTreeKind) {
    struct Case {
        std::int32_t code;
        int kind;
    };
    const Case cases[] = {{kFsFat12, kTreeKindFat},   {kFsFat16, kTreeKindFat},     {kFsFat32, kTreeKindFat},
                          {kFsNtfs, kTreeKindNtfs},   {kFsExt2, kTreeKindExt},      {kFsExt3, kTreeKindExt},
                          {kFsRaw, kTreeKindCarved},  {kFsExFat, kTreeKindExFat},   {kFsUnknown, kTreeKindOther},
                          {8, kTreeKindOther},        {-1, kTreeKindOther}};
    for (const Case& c : cases) EXPECT_EQ(CDirectoryTreeBuilder::TreeKindOfType(c.code), c.kind) << c.code;
}

}  // namespace
