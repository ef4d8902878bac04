// The whole wizard over an NTFS image with deleted files: file types, the
// image's tile on the location page and Scan, all by clicks; the scan runs to
// its end and the deleted files stand in the browser's path tree.
#include <gtest/gtest.h>

#include "tests/wizard/EndToEndHarness.h"

namespace {

TEST(WizardEndToEnd, ScanOfAnUnmountedNtfsImageShowsItsDeletedFiles) {
    qvtest::TempDir dir;
    const e2e::NtfsImage image = e2e::MakeNtfsImage(dir.path(), "E2EVOL", {"kept-notes.txt", "kept-photo.jpg"},
                                                    {"lost-holiday.jpg", "lost-letter.txt", "lost-report.pdf"});
    if (!image.skipReason.empty()) GTEST_SKIP() << image.skipReason;

    e2e::WizardSession session(image.path.string());
    UiCtrl::CQMTUIDlg& dialog = session.Dialog();
    ASSERT_EQ(dialog.CurrentPage(), &dialog.FileTypePage());

    ASSERT_TRUE(session.ClickNext());
    ASSERT_TRUE(session.WaitLocationReady());
    ASSERT_NE(session.ClickTile("E2EVOL"), nullptr) << "no tile for the image's volume";

    ASSERT_TRUE(session.ClickScan());
    EXPECT_FALSE(dialog.StepBar().isVisible());
    ASSERT_TRUE(session.WaitScanEnd());

    const std::vector<std::string> files = e2e::PathTreeFiles();
    for (const std::string& name : image.deleted) EXPECT_TRUE(e2e::AnyEndsWith(files, name)) << name;
    EXPECT_GE(session.Graph().GetFoundFiles(), static_cast<int>(image.deleted.size()));
    EXPECT_FALSE(dialog.ResultsPage().Strip().IsUserStopped());
    // The volume is not mounted, so the page asked for the deep pass, and the
    // NTFS deep search read it: the volume was rebuilt from its records.
    EXPECT_EQ(session.Graph().GetScanMode(), kModeDeepScan);
}

}  // namespace
