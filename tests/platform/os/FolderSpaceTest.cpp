// The space of a recovery target's file system, asked of the target or of
// the nearest folder above it that exists, the hard-link probe leaving
// nothing behind.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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

// What was made directly in `folder` while `act` ran: the names, in order.
template <typename Act>
std::vector<std::string> MadeIn(const fs::path& folder, Act act) {
    std::vector<std::string> names;
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0) {
        if (watch >= 0) ::close(watch);
        names.push_back("(no inotify)");
        return names;
    }
    act();
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0) names.emplace_back(event->name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    return names;
}

TEST(FolderSpace, TheHardLinkProbeStaysInsideTheFolderGivenAndItsFoldersMadeForItGo) {
    qvtest::TempDir tmp;
    const fs::path above = tmp / "above";
    fs::create_directories(above);
    // The target not made yet: only its own folder is made beside the
    // files of the folder above it, and gone again after the probe.
    const std::vector<std::string> made =
        MadeIn(above, [&] { ASSERT_TRUE(platform::QueryFolderSpace((above / "target").string()).has_value()); });
    EXPECT_EQ(made, std::vector<std::string>{"target"}) << "no probe outside the folder given";
    EXPECT_TRUE(fs::is_empty(above));
    // The target there: nothing is made above it.
    fs::create_directory(above / "target");
    const std::vector<std::string> none =
        MadeIn(above, [&] { ASSERT_TRUE(platform::QueryFolderSpace((above / "target").string()).has_value()); });
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(fs::is_empty(above / "target"));
}

}  // namespace
