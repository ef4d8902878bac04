// The space of a recovery target's file system, asked of the target or of
// the nearest folder above it that exists, the hard-link probe leaving
// nothing behind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/os/FolderSpace.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

bool LinksWork(const fs::path& folder) {
    const fs::path a = folder / "a", b = folder / "b";
    qvtest::WriteFileText(a, "x");
    const bool linked = ::link(a.c_str(), b.c_str()) == 0;
    fs::remove(a);
    fs::remove(b);
    return linked;
}

TEST(FolderSpace, ATargetNotMadeYetIsAnsweredByTheFolderAboveItAndTheProbeLeavesNothing) {
    qvtest::TempDir tmp;
    const fs::path made = tmp / "made";
    fs::create_directories(made);
    const bool links = LinksWork(made);
    struct Case {
        const char* name;
        fs::path folder;
    } cases[] = {
        {"the folder itself", made},
        {"a folder not made yet", made / "not" / "yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto space = platform::QueryFolderSpace(c.folder.string());
        ASSERT_TRUE(space.has_value());
        EXPECT_GT(space->blockBytes, 0u);
        EXPECT_EQ(space->hardLinks, links);
        EXPECT_TRUE(fs::is_empty(made)) << "no probe left, no folder made";
    }
}

}  // namespace
