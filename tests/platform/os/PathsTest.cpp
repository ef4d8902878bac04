/*
 * Checks where the per-user, program and system folders lie, and how EnsureDirectory makes missing
 * ones. ScopedEnv sets the environment for one block at a time, while the program and system
 * folders are moved by calls meant for tests.
 */
#include "platform/os/Paths.h"

#include "tests/support/TempDir.h"
#include "tests/support/ScopedEnv.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace platform;
namespace fs = std::filesystem;

TEST(Paths, PerUserFoldersFollowXdgVariablesElseHome) {
    // Fixed for both blocks, so the fallback paths in the second have a known root.
    qvtest::ScopedEnv home("HOME", std::string("/home/tester"));
    {
        qvtest::ScopedEnv c("XDG_CONFIG_HOME", std::string("/x/config"));
        qvtest::ScopedEnv s("XDG_STATE_HOME", std::string("/x/state"));
        qvtest::ScopedEnv d("XDG_DATA_HOME", std::string("/x/data"));
        EXPECT_EQ(ConfigDir(), fs::path("/x/config/Quarvelton"));
        EXPECT_EQ(StateDir(), fs::path("/x/state/Quarvelton"));
        EXPECT_EQ(DataDir(), fs::path("/x/data/Quarvelton"));
    }
    {
        // Unset, empty and relative values all fall back to the folders below $HOME.
        qvtest::ScopedEnv c("XDG_CONFIG_HOME", std::nullopt);
        qvtest::ScopedEnv s("XDG_STATE_HOME", std::string(""));
        qvtest::ScopedEnv d("XDG_DATA_HOME", std::string("relative/data"));
        EXPECT_EQ(ConfigDir(), fs::path("/home/tester/.config/Quarvelton"));
        EXPECT_EQ(StateDir(), fs::path("/home/tester/.local/state/Quarvelton"));
        EXPECT_EQ(DataDir(), fs::path("/home/tester/.local/share/Quarvelton"));
    }
}

TEST(Paths, ProgramFolderIsTheExecutablesAndCanBeMovedForTests) {
    fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(ProgramDir(), exe.parent_path());
    // The string form ends in a slash, the path form does not.
    EXPECT_EQ(GetExeDirectory(), exe.parent_path().string() + "/");

    SetProgramDirForTests("/opt/qv");
    EXPECT_EQ(GetExeDirectory(), "/opt/qv/");
    // An empty path takes the override back, and ProgramDir is the executable's folder again.
    SetProgramDirForTests({});
    EXPECT_EQ(ProgramDir(), exe.parent_path());

    EXPECT_EQ(EtcDir(), fs::path("/etc/quarvelton"));
    SetEtcDirForTests("/tmp/etc-qv");
    EXPECT_EQ(EtcDir(), fs::path("/tmp/etc-qv"));
    SetEtcDirForTests({});
}

TEST(Paths, EnsureDirectoryMakesPrivateNestedFolders) {
    qvtest::TempDir tmp;
    fs::path deep = tmp / "a" / "b" / "c";
    ASSERT_TRUE(EnsureDirectory(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    struct stat st{};
    ASSERT_EQ(stat(deep.c_str(), &st), 0);
    // No permission bit may be left for group or others: mode 0700 passes, while 0750 leaves 0050
    // and fails.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_TRUE(EnsureDirectory(deep));  // already there

    qvtest::WriteFileText(tmp / "file", "x");
    // A plain file in the way is refused both as the folder itself and as a parent of it.
    EXPECT_FALSE(EnsureDirectory(tmp / "file"));
    EXPECT_FALSE(EnsureDirectory(tmp / "file" / "below"));
}
