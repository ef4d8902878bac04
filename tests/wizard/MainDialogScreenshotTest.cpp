// Screenshots of the main dialog over an NTFS image with deleted files: while
// the scan runs (held at its start) and after it ended, by folder and by file
// type; the deep scan of a disk without partitions in German and Japanese;
// the select-all boxes focused by Tab; into the folder named by
// QV_SCREENSHOT_DIR (tools/screenshot runs this under Xvfb).
#include <gtest/gtest.h>

#include <QDir>
#include <memory>
#include <string>
#include <vector>

#include "app/ResourceManager.h"
#include "browser/control/CFileSelCtrl.h"
#include "browser/control/CFileSelCtrlContainer.h"
#include "browser/bars/CWndRightCommand.h"
#include "browser/control/CWndRightView.h"
#include "browser/model/CDirectoryNode.h"
#include "browser/model/CFileTypeNode.h"
#include "browser/model/CSystemRootNode.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "browser/views/CWndLeftView.h"
#include "tests/support/KeyPress.h"
#include "tests/support/TabWalk.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "tests/support/CarvingSamples.h"
#include "tests/support/TempDir.h"
#include "tests/wizard/EndToEndHarness.h"

namespace {

void Save(QWidget& window, const char* name) {
    window.repaint();
    for (QWidget* child : window.findChildren<QWidget*>())
        if (child->isVisible()) child->repaint();
    wiztest::Deliver();
    const QImage shot = window.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QDir(qEnvironmentVariable("QV_SCREENSHOT_DIR")).filePath(name))) << name;
}

// The NTFS volume "Holiday" with two files kept and four deleted.
e2e::NtfsImage HolidayImage(const std::filesystem::path& dir) {
    return e2e::MakeNtfsImage(dir, "Holiday", {"itinerary.txt", "beach.jpg"},
                              {"sunset.jpg", "harbour.jpg", "tickets.pdf", "packing-list.txt"});
}

// Next, and the volume's tile chosen on the location page.
bool ChooseHoliday(e2e::WizardSession& session) {
    return session.ClickNext() && session.WaitLocationReady() && session.ClickTile("Holiday") != nullptr;
}

// The type tree shown and opened, its first extension with files chosen, and
// the list's first row in the preview pane.
void ShowPicturesOfTheTypeTree() {
    FileSelCtrl::CFileSelCtrl* browser = FileSelCtrl::CFileSelCtrl::GetInstance();
    FileSelCtrl::CWndLeftView& left = browser->Container()->LeftView();
    left.Tabs().SelectTab(FileSelCtrl::CWndLeftView::kTypeTab, true);
    left.ShowTree(FileSelCtrl::CWndLeftView::kTypeTab);
    wiztest::Deliver();
    left.TypeTree().expandAll();
    // The first extension with files, in the first category with files.
    bool chosen = false;
    for (const FileSelCtrl::NodeRef& category : browser->Manager().TypeRoot()->GetChildNodes())
        for (const FileSelCtrl::NodeRef& extension : category->GetChildNodes())
            if (!chosen && extension->Count() > 0) {
                left.TypeTree().SelectNode(extension.get());
                chosen = true;
            }
    platform::ui::WaitWhilePumping([] { return false; }, 500);  // the list fills
    FileSelCtrl::CWndRightView& right = browser->Container()->RightView();
    right.ShowPreviewPane(true);
    right.ReportList().SelectRow(0);
    platform::ui::WaitWhilePumping([] { return false; }, 800);  // the picture loads
}

TEST(Screenshot, MainDialogDuringAndAfterAScan) {
    if (!qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")) GTEST_SKIP() << "set QV_SCREENSHOT_DIR (tools/screenshot)";
    QDir().mkpath(qEnvironmentVariable("QV_SCREENSHOT_DIR"));
    qvtest::TempDir dir;
    const e2e::NtfsImage image = HolidayImage(dir.path());
    if (!image.skipReason.empty()) GTEST_SKIP() << image.skipReason;

    e2e::WizardSession session(image.path.string());
    UiCtrl::CQMTUIDlg& dialog = session.Dialog();
    ASSERT_TRUE(ChooseHoliday(session));

    // The scan waits at its start while the running strip is photographed.
    session.startGate.Reset();
    ASSERT_TRUE(session.ClickScan());
    ASSERT_TRUE(dialog.ResultsPage().Strip().IsRunning());
    platform::ui::WaitWhilePumping([] { return false; }, 300);  // a few clock ticks
    Save(dialog, "main-dialog-scanning.png");
    session.startGate.Set();
    ASSERT_TRUE(session.WaitScanEnd());
    platform::ui::WaitWhilePumping([] { return false; }, 500);  // the trees show their batches
    Save(dialog, "main-dialog-scan-finished.png");
    Save(dialog.ResultsPage().Strip(), "results-save-button.png");

    // The same results under the file-type tree, opened out.
    FileSelCtrl::CWndLeftView* left = nullptr;
    for (QWidget* w : dialog.findChildren<QWidget*>())
        if (auto* candidate = dynamic_cast<FileSelCtrl::CWndLeftView*>(w)) left = candidate;
    ASSERT_NE(left, nullptr);
    left->Tabs().SelectTab(FileSelCtrl::CWndLeftView::kTypeTab, true);
    left->ShowTree(FileSelCtrl::CWndLeftView::kTypeTab);
    left->TypeTree().expandAll();
    platform::ui::WaitWhilePumping([] { return false; }, 300);
    Save(dialog, "results-type-tree.png");
    left->Tabs().SelectTab(FileSelCtrl::CWndLeftView::kPathTab, true);
    left->ShowTree(FileSelCtrl::CWndLeftView::kPathTab);

    // The same results after a switch to German: the header's totals and
    // selection, the deep-scan offer, the list's columns and types.
    const std::vector<std::string> files = {"English.dat", "Japanese.dat", "Deutsch.dat",
                                            "French.dat",  "Spanish.dat",  "Portuguesa(Br).dat"};
    dialog.SwitchLanguage(2, files);
    platform::ui::WaitWhilePumping([] { return false; }, 300);
    Save(dialog.ResultsPage().Strip(), "results-header-german.png");
    Save(dialog.ResultsPage().Strip(), "results-save-button-german.png");
    Save(dialog, "results-list-german.png");

    // The type tree with its pictures listed and one of them in the preview
    // pane, in German and in Japanese.
    const std::pair<int, const char*> languages[] = {{2, "results-type-tree-german.png"},
                                                     {1, "results-type-tree-japanese.png"}};
    for (const auto& [index, shot] : languages) {
        dialog.SwitchLanguage(index, files);
        ShowPicturesOfTheTypeTree();
        Save(dialog, shot);
    }
    dialog.SwitchLanguage(0, files);
}

// A deep scan of a disk without partitions, in German and in Japanese: the
// result root, the carved files' tree and its type folders read in the
// language, and the type folders are listed.
TEST(Screenshot, DeepScanResultsInGermanAndJapanese) {
    if (!qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")) GTEST_SKIP() << "set QV_SCREENSHOT_DIR (tools/screenshot)";
    QDir().mkpath(qEnvironmentVariable("QV_SCREENSHOT_DIR"));
    qvtest::TempDir work;
    // Larger than the least gap offered as a lost partition.
    const qvtest::CarvingImage image = qvtest::MakeCarvingImage(work.path(), 110ull << 20);
    if (image.path.empty()) GTEST_SKIP() << "no sample could be made";
    e2e::WizardSession session(image.path.string());
    UiCtrl::CQMTUIDlg& dialog = session.Dialog();
    ASSERT_TRUE(session.ClickNext());
    ASSERT_TRUE(session.WaitLocationReady());
    ASSERT_NE(session.ClickTile(LoadLangString("WholeDiskDesc")), nullptr) << "no tile for the disk";
    ASSERT_TRUE(session.ClickScan());
    ASSERT_TRUE(session.WaitScanEnd());
    platform::ui::WaitWhilePumping([] { return false; }, 500);

    const std::vector<std::string> files = {"English.dat", "Japanese.dat", "Deutsch.dat",
                                            "French.dat",  "Spanish.dat",  "Portuguesa(Br).dat"};
    FileSelCtrl::CFileSelCtrl* browser = FileSelCtrl::CFileSelCtrl::GetInstance();
    FileSelCtrl::CWndLeftView& left = browser->Container()->LeftView();
    const std::pair<int, const char*> languages[] = {{2, "results-deep-scan-german.png"},
                                                     {1, "results-deep-scan-japanese.png"}};
    for (const auto& [index, shot] : languages) {
        dialog.SwitchLanguage(index, files);
        left.Tabs().SelectTab(FileSelCtrl::CWndLeftView::kPathTab, true);
        left.ShowTree(FileSelCtrl::CWndLeftView::kPathTab);
        wiztest::Deliver();
        left.PathTree().expandAll();
        // The carved files' tree: the first node below the root that holds the
        // type folders, so the list shows their names.
        FileSelCtrl::CBindingNode* carvedFolder = nullptr;
        std::vector<FileSelCtrl::CBindingNode*> work{browser->Manager().PathRoot()};
        while (!work.empty() && carvedFolder == nullptr) {
            FileSelCtrl::CBindingNode* node = work.front();
            work.erase(work.begin());
            auto* folder = dynamic_cast<FileSelCtrl::CDirectoryNode*>(node);
            const CFileNode* record = folder != nullptr ? folder->GetRecord() : nullptr;
            const CFileNode* first = record != nullptr ? record->GetFirstChild() : nullptr;
            if (first != nullptr && first->IsFolderNode() && node != browser->Manager().PathRoot()) carvedFolder = node;
            for (const FileSelCtrl::NodeRef& child : node->GetChildNodes()) work.push_back(child.get());
        }
        if (carvedFolder != nullptr) left.PathTree().SelectNode(carvedFolder);
        platform::ui::WaitWhilePumping([] { return false; }, 800);  // the list fills
        dialog.ResultsPage().TipBubble().hide();  // the deep scan's note would hide the list
        Save(dialog, shot);
    }
    dialog.SwitchLanguage(0, files);
}

// Shots of the results page once the Holiday volume was scanned to its end;
// skipped without QV_SCREENSHOT_DIR or where the image cannot be made.
class HolidayScanned : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")) GTEST_SKIP() << "set QV_SCREENSHOT_DIR (tools/screenshot)";
        QDir().mkpath(qEnvironmentVariable("QV_SCREENSHOT_DIR"));
        const e2e::NtfsImage image = HolidayImage(dir.path());
        if (!image.skipReason.empty()) GTEST_SKIP() << image.skipReason;
        session = std::make_unique<e2e::WizardSession>(image.path.string());
        ASSERT_TRUE(ChooseHoliday(*session) && session->ClickScan() && session->WaitScanEnd());
    }

    qvtest::TempDir dir;
    std::unique_ptr<e2e::WizardSession> session;
};
using MaximisedShot = HolidayScanned;
using SelectAllShot = HolidayScanned;

// The results page of a scan of an unmounted NTFS volume in a window grown
// to 1600 by 960 pixels, as maximised on a large screen, in German and in
// Japanese: the tree pane takes the room its captions want. Not a picture
// of the README: QV_SCREENSHOT_DIR names where it goes.
TEST_F(MaximisedShot, ResultsPageInGermanAndJapanese) {
    UiCtrl::CQMTUIDlg& dialog = session->Dialog();
    dialog.resize(1600, 960);
    dialog.OnMaximized(true);
    platform::ui::WaitWhilePumping([] { return false; }, 500);
    const std::vector<std::string> files = {"English.dat", "Japanese.dat", "Deutsch.dat",
                                            "French.dat",  "Spanish.dat",  "Portuguesa(Br).dat"};
    const std::pair<int, const char*> languages[] = {{2, "results-maximised-german.png"},
                                                     {1, "results-maximised-japanese.png"}};
    for (const auto& [index, shot] : languages) {
        dialog.SwitchLanguage(index, files);
        FileSelCtrl::CFileSelCtrl* browser = FileSelCtrl::CFileSelCtrl::GetInstance();
        browser->Container()->LeftView().PathTree().expandAll();
        browser->Container()->RightView().ShowPreviewPane(true);
        browser->Container()->RightView().ReportList().SelectRow(0);
        // A resize lays the panes out for the language's captions.
        dialog.resize(1600, 961);
        dialog.resize(1600, 960);
        dialog.OnMaximized(true);
        platform::ui::WaitWhilePumping([] { return false; }, 800);
        Save(dialog, shot);
    }
    dialog.SwitchLanguage(0, files);
}

// The select-all boxes reached by Tab after a scan: the list header's box
// focused (every file checked, as a scan leaves them), then unchecked by
// Space, and the icon view's box focused.
TEST_F(SelectAllShot, BoxesFocusedByTheKeyboard) {
    UiCtrl::CQMTUIDlg& dialog = session->Dialog();
    FileSelCtrl::CWndRightView& right = FileSelCtrl::CFileSelCtrl::GetInstance()->Container()->RightView();
    FileSelCtrl::CHeaderCtrlEx& header = right.ReportList().Header();
    ASSERT_TRUE(tabwalk::TabTo(dialog, &header, 0));
    EXPECT_EQ(header.CheckState(), 3);
    Save(dialog, "results-select-all-focused.png");
    qvtest::PressKey(&dialog, Qt::Key_Space);
    EXPECT_EQ(header.CheckState(), 1);
    Save(dialog, "results-select-all-unchecked-by-space.png");
    ASSERT_TRUE(tabwalk::TabTo(dialog, &right.CommandStrip().Button(FileSelCtrl::CWndRightCommand::kIconView), 0));
    qvtest::PressKey(&dialog, Qt::Key_Space);
    ASSERT_TRUE(tabwalk::TabTo(dialog, &right.SelectAllBar(), 0));
    Save(dialog, "results-icon-select-all-focused.png");
}

}  // namespace
