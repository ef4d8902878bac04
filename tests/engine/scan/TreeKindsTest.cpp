// The builder's tree kind of every type code, through the descriptors.
#include <gtest/gtest.h>

#include "engine/FileSystemTypes.h"
#include "engine/builder/CDirectoryTreeBuilder.h"

namespace {

TEST(TreeKindOfType, EveryTypeCodeGivesItsFileSystemsTreeKind) {
    struct Case {
        std::int32_t code;
        TreeKind kind;
    };
    const Case cases[] = {{kFsFat12, TreeKind::kFat},   {kFsFat16, TreeKind::kFat},     {kFsFat32, TreeKind::kFat},
                          {kFsNtfs, TreeKind::kNtfs},   {kFsExt2, TreeKind::kExt},      {kFsExt3, TreeKind::kExt},
                          {kFsRaw, TreeKind::kCarved},  {kFsExFat, TreeKind::kExFat},   {kFsUnknown, TreeKind::kOther},
                          {8, TreeKind::kOther},        {-1, TreeKind::kOther}};
    for (const Case& c : cases) EXPECT_EQ(CDirectoryTreeBuilder::TreeKindOfType(c.code), c.kind) << c.code;
}

}  // namespace
