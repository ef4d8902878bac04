// The whole wizard, clicked through as a user goes (EndToEndHarness.h), over
// NTFS, FAT32 and exFAT images served as the only disk through
// QUARVELTON_DISK_IMAGES: file types (all), the image's tile on the location
// page, the scan by the engine's quick controller into the result browser,
// the result root checked, the recover button with the program's hooks, a
// temporary target folder picked in the target dialog, and
// every deleted file back below "Recovered data .../<root>/" with its folders,
// byte for byte (SHA-256). And the preview: a deleted photo and a deleted
// text found on a FAT32 image, each double-clicked in the result list, open
// the preview dialog with the photo's picture and the text's lines.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <optional>

#include "app/ResourceManager.h"
#include "browser/cache/CTempPathNameSingle.h"
#include "browser/control/CFileSelCtrl.h"
#include "browser/control/CFileSelCtrlContainer.h"
#include "browser/control/CWndRightView.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "browser/preview/CFilePreViewDlg.h"
#include "browser/views/CFileTreeCtrl.h"
#include "engine/CFileNode.h"
#include "platform/ui/DeviceChangeSource.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/PumpingWait.h"
#include "platform/ui/UiThread.h"
#include "tests/support/TempDir.h"
#include "tests/wizard/EndToEndHarness.h"
#include "tests/wizard/EndToEndVolumes.h"
#include "tests/wizard/RecoveryTestSupport.h"
#include "tests/wizard/WizardProgramHooks.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/main/CQMTUIDlg.h"
#include "wizard/main/MainDialogHooks.h"
#include "wizard/main/ProgramHooks.h"
#include "wizard/recovery/ExportResult.h"
#include "wizard/recovery/SelExportPathDlg.h"
#include "wizard/results/ResultsPageHooks.h"

namespace fs = std::filesystem;
using namespace UiCtrl;

namespace {

class WholeWizard : public ::testing::TestWithParam<e2e::Kind> {};

TEST_P(WholeWizard, DeletedFilesComeBackThroughEveryPage) {
    const e2e::MadeVolume made = GetParam().make();
    if (!made.skipReason.empty()) GTEST_SKIP() << made.skipReason;
    qvtest::TempDir work;
    const fs::path image = e2e::WriteImage(made, work.path());
    e2e::WizardProgramHooks programHooks;

    rectest::AnsweringPrompts prompts;
    rectest::RecordingShell shell;
    qvtest::TempDir target;
    {
        // The program's enumeration serves the image as the only disk.
        e2e::WizardSession session(image.string());
        // The volume is not mounted: the page asks for the deep pass, which
        // reads the file systems that have a deep search; the others get the
        // quick pass.
        CQMTUIDlg& dialog = session.Dialog();
        RecoveryGraph& graph = session.Graph();
        // File types: all of them, as the page starts; Next.
        ASSERT_EQ(dialog.CurrentPage(), &dialog.FileTypePage());
        ASSERT_TRUE(session.ClickNext());
        // Location: the image's volume (not mounted, so "(*:)"); Scan.
        ASSERT_TRUE(session.WaitLocationReady());
        ASSERT_NE(session.ClickTile("(*:)"), nullptr) << "no tile for the image's volume";
        ASSERT_TRUE(session.ClickScan());

        // The scan runs to its end (the offer of a deep scan is only told).
        RecoveryGraphWnd& page = dialog.ResultsPage();
        // The page starts the scan after it is shown: wait for the result
        // root first, then for the end.
        const auto ended = [&] {
            return !graph.GetRootNodes().empty() && !page.Strip().IsRunning() && !page.Strip().HasClock() &&
                   !graph.IsScanRunning();
        };
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_TRUE(platform::ui::WaitWhilePumping(ended, 60000)) << "the scan did not end";
            wiztest::Deliver();
        }
        const std::vector<CFileSystemNode*> roots = graph.GetRootNodes();
        ASSERT_FALSE(roots.empty()) << "nothing found";

        // The result root checked with everything below it.
        for (CFileSystemNode* root : roots) {
            if (root->GetCheckState() == kChecked) ToggleCheck(root, 0);
            ToggleCheck(root, 0);
        }
        if (page.Browser() != nullptr) page.Browser()->UpdateCheckStates();

        // Recover, to the temporary folder.
        rectest::ModalDriver driver(rectest::PickAndConfirm(target.path().string()));
        page.Strip().SendMessage(platform::ui::WM_COMMAND, kStripRecover, 0);
        wiztest::Deliver();
    }

    std::string told;
    for (const std::string& t : prompts.texts) told += t + "\n";
    EXPECT_EQ(programHooks.recovered, platform::ui::IDOK) << "told:\n" << told;
    ASSERT_EQ(shell.folders.size(), 1u) << "the result dialog opens the recovered folder";
    e2e::ExpectDeletedFilesBelow(made, shell.folders[0], target.path());
}

// A photo with enough detail to tell its pixels apart.
QImage Photo() {
    QImage image(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 255 / 320, y * 255 / 240, 128));
    return image;
}

e2e::Bytes JpegBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return e2e::Bytes(bytes.begin(), bytes.end());
}

const std::string kNotes = "Shopping list\nmilk\nbread\nGr\xC3\xBC" "ner Tee\n";

// A FAT32 volume with a deleted photo and a deleted text in their folders.
e2e::MadeVolume MakePreviewVolume() {
    const std::vector<std::pair<std::string, e2e::Bytes>> files = {
        {"Pictures/Beach.jpg", JpegBytes(Photo())},
        {"Notes/Shopping list.txt", e2e::Bytes(kNotes.begin(), kNotes.end())},
    };
    e2e::MadeVolume m;
    qvtest::VolumeRecipe recipe{40000 * 1024, {"mkfs.fat", "-F", "32", "-s", "1"}};
    recipe.fillName = "e2e fat32 preview: a deleted photo and a deleted text, " + e2e::Sha(files[0].second);
    recipe.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
        if (std::string missing = qvtest::MissingTools({"mmd", "mcopy", "mdel"}); !missing.empty()) return missing;
        const std::string img = image.string();
        for (const char* folder : {"::/Pictures", "::/Notes"})
            if (!qvtest::RunTool({"mmd", "-i", img, folder}).Ok()) return "mmd failed";
        for (const auto& [path, bytes] : files) {
            const fs::path src = work / "src.bin";
            qvtest::WriteFileBytes(src, bytes);
            if (!qvtest::RunTool({"mcopy", "-i", img, src.string(), "::/" + path}).Ok()) return "mcopy failed";
            if (!qvtest::RunTool({"mdel", "-i", img, "::/" + path}).Ok()) return "mdel failed";
        }
        return {};
    };
    e2e::TakeImage(recipe, m);
    return m;
}

// The path tree's folder node of that caption (the model lock is taken off
// the user-interface thread, as it must be).
FileSelCtrl::CBindingNode* FindFolderNode(const std::string& caption) {
    FileSelCtrl::CFileVirtualNodeManager& manager = FileSelCtrl::CFileVirtualNodeManager::GetInstance();
    FileSelCtrl::CBindingNode* found = nullptr;
    platform::ui::RunOffUiThread([&] {
        std::lock_guard lock(manager.Lock());
        std::function<void(FileSelCtrl::CBindingNode*)> walk = [&](FileSelCtrl::CBindingNode* node) {
            for (const auto& child : node->GetChildNodes()) {
                if (found == nullptr && child->GetCaption() == caption) found = child.get();
                walk(child.get());
            }
        };
        if (manager.PathRoot() != nullptr) walk(manager.PathRoot());
    });
    return found;
}

// What the preview dialog showed when it was open.
struct Shown {
    QStringList tabs;
    FileSelCtrl::CFilePreViewDlg::View view = FileSelCtrl::CFilePreViewDlg::kHexView;
    QImage picture;
    QString text;
    int dialogs = 0;
};

class WholeWizardPreview : public ::testing::Test {
protected:
    // Opens the folder in the path tree, double-clicks the file's row in the
    // list and reads the preview dialog before closing it.
    Shown DoubleClick(RecoveryGraphWnd& page, const std::string& folder, const std::string& name) {
        Shown shown;
        FileSelCtrl::CBindingNode* node = FindFolderNode(folder);
        EXPECT_NE(node, nullptr) << folder;
        if (node == nullptr) return shown;
        auto* tree = dynamic_cast<FileSelCtrl::CFileTreeCtrl*>(
            FileSelCtrl::CFileVirtualNodeManager::GetInstance().TreeWindowOf(node));
        EXPECT_NE(tree, nullptr);
        if (tree == nullptr) return shown;
        tree->SelectNode(node);
        FileSelCtrl::CFileListCtrl& list = page.Browser()->Container()->RightView().ReportList();
        int index = -1;
        const bool listed = platform::ui::WaitWhilePumping([&] {
            for (int i = 0; i < list.Model().ItemCount(); ++i)
                if (FileSelCtrl::RowRef row = list.Model().FetchRow(i); row && row->name == name) index = i;
            return index >= 0;
        }, 20000);
        EXPECT_TRUE(listed) << name << " is not listed below " << folder;
        if (!listed) return shown;
        rectest::ModalDriver driver([&](QWidget* w) {
            auto* dialog = dynamic_cast<FileSelCtrl::CFilePreViewDlg*>(w);
            if (dialog == nullptr) return;
            ++shown.dialogs;
            shown.tabs = dialog->TabCaptions();
            shown.view = dialog->CurrentView();
            dialog->PictureView().grab();  // painted once, as a user sees it
            if (dialog->PictureView().HasPicture()) shown.picture = dialog->PictureView().grab().toImage();
            shown.text = dialog->TextView().toPlainText();
            dialog->EndDialog(platform::ui::IDCANCEL);
        });
        list.SelectRow(index);
        const QRect cell = list.visualRect(list.Model().index(index, 0));
        const QPoint at(150, cell.center().y());
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(at), list.viewport()->mapToGlobal(QPointF(at)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &click);
        wiztest::Deliver();
        return shown;
    }
};

TEST_F(WholeWizardPreview, AFoundPhotoAndAFoundTextOpenInThePreviewDialog) {
    const e2e::MadeVolume made = MakePreviewVolume();
    if (!made.skipReason.empty()) GTEST_SKIP() << made.skipReason;
    qvtest::TempDir work;
    const fs::path image = e2e::WriteImage(made, work.path());
    InstallProgramHooks();
    rectest::AnsweringPrompts prompts;
    const fs::path temp = FileSelCtrl::CTempPathNameSingle::GetInstance().Folder();
    e2e::WizardSession session(image.string());
    CQMTUIDlg& dialog = session.Dialog();
    ASSERT_TRUE(session.ClickNext());
    ASSERT_TRUE(session.WaitLocationReady());
    ASSERT_NE(session.ClickTile("(*:)"), nullptr);
    ASSERT_TRUE(session.ClickScan());
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return !session.Graph().GetRootNodes().empty(); }, 60000));
    ASSERT_TRUE(session.WaitScanEnd());
    RecoveryGraphWnd& page = dialog.ResultsPage();
    ASSERT_NE(page.Browser(), nullptr);

    const Shown photo = DoubleClick(page, "Pictures", "Beach.jpg");
    EXPECT_EQ(photo.dialogs, 1);
    EXPECT_EQ(photo.tabs, (QStringList{"Image", "Hex"}));
    EXPECT_EQ(photo.view, FileSelCtrl::CFilePreViewDlg::kPictureView);
    ASSERT_FALSE(photo.picture.isNull()) << "no picture shown";
    // The photo fits the page: drawn at its own size, centred; its corners
    // have the photo's colours (JPEG is lossy: near, not equal).
    const QImage expect = Photo();
    const QPoint origin((photo.picture.width() - 320) / 2, (photo.picture.height() - 240) / 2);
    for (const QPoint p : {QPoint(5, 5), QPoint(314, 5), QPoint(5, 234), QPoint(314, 234), QPoint(160, 120)}) {
        const QColor got = photo.picture.pixelColor(origin + p), want = expect.pixelColor(p);
        EXPECT_NEAR(got.red(), want.red(), 24) << p.x() << "," << p.y();
        EXPECT_NEAR(got.green(), want.green(), 24) << p.x() << "," << p.y();
        EXPECT_NEAR(got.blue(), want.blue(), 24) << p.x() << "," << p.y();
    }

    const Shown notes = DoubleClick(page, "Notes", "Shopping list.txt");
    EXPECT_EQ(notes.dialogs, 1);
    EXPECT_EQ(notes.tabs, (QStringList{"Text", "Hex"}));
    EXPECT_EQ(notes.view, FileSelCtrl::CFilePreViewDlg::kTextView);
    EXPECT_EQ(notes.text, QString::fromUtf8("Shopping list \t\nmilk \t\nbread \t\nGr\xC3\xBC" "ner Tee \t"));

    // Nothing was paused for a scan that had ended; the copies are gone.
    EXPECT_EQ(session.Graph().IsPausedForPreview(), 0);
    EXPECT_NE(page.Strip().GetState(), kProgressPaused);
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(temp, ec)) << "temporary copies left in " << temp;
    EXPECT_TRUE(prompts.texts.empty()) << prompts.texts.front();
}

INSTANTIATE_TEST_SUITE_P(Volumes, WholeWizard, ::testing::ValuesIn(e2e::Kinds()),
                         [](const ::testing::TestParamInfo<e2e::Kind>& info) { return std::string(info.param.name); });

}  // namespace
