// The recovery flow from the recover command to the result: checked files to
// a folder picked in the target dialog, a target without room kept open until
// the user cancels, a target that fills up while writing reported as a
// failure with the count of lost files, one file through the save prompt; a
// cancel and a disk that stops answering name the files not written.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <chrono>
#include <thread>

#include <signal.h>
#include <sys/resource.h>

#include <QDir>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include "platform/ui/PumpingWait.h"

#include "storage/CDiskDevice.h"
#include "storage/DiskHeldRead.h"
#include "storage/DiskSilenceQuestion.h"
#include "tests/storage/FakeDisk.h"
#include "tests/support/TabWalk.h"
#include "tests/support/TempDir.h"
#include "platform/ui/Geometry.h"
#include "tests/wizard/ModalBoxes.h"
#include "tests/wizard/RecoveryTestSupport.h"
#include "app/skin/UILinkItem.h"
#include "app/ResourceManager.h"
#include "wizard/recovery/ExportProgress.h"
#include "wizard/recovery/ExportResult.h"
#include "wizard/recovery/RecoveryFlow.h"
#include "wizard/recovery/TargetChecks.h"
#include "wizard/recovery/RecoveryHooks.h"
#include "wizard/results/RecoveryGraphWnd.h"
#include "wizard/results/ResultsPageHooks.h"
#include "wizard/recovery/SelExportPathDlg.h"

namespace fs = std::filesystem;
using platform::ui::IDCANCEL;
using platform::ui::IDOK;
using platform::ui::WM_COMMAND;
using rectest::FakeFile;
using rectest::TreeMaker;
using writer_test::FilesBelow;

namespace {


platform::RefPtr<FakeFile> File(const std::string& name, std::int64_t size, std::vector<DataRun> runs) {
    auto f = FakeFile::Make(name, size);
    f->runs = std::move(runs);
    return f;
}

struct FlowFixture : ::testing::Test {
    FlowFixture()
        : scan(std::make_shared<CMemoryStorageDevice>(storage_test::StampedBytes(4096))), tree(scan.NewTree("Data")) {
        fs::create_directories(home.path() / "home");
        tree.Add(tree.root(), File("small.txt", 100, {{1, 1}}));
        CFileNode* sub = tree.Folder(tree.root(), "sub");
        tree.Add(sub, File("big.bin", 6000, {{2, 12}}));
    }
    UiCtrl::RecoveryFlowHost Host() {
        UiCtrl::RecoveryFlowHost host;
        host.graph = &scan.graph;
        host.updateCheckStates = [this] {
            ++checkUpdates;
            return true;
        };
        host.freezeLists = [this](bool freeze) { freezes.push_back(freeze); };
        host.setOpenDialog = [this](QWidget* dialog) { openDialogs.push_back(dialog); };
        host.checks.onScannedDevice = [](const std::string&) { return false; };
        host.checks.space = [this](const std::string&) {
            return std::optional<VolumeSpace>(VolumeSpace{1ull << 30, freeBytes, freeEntries});
        };
        host.folderTreeSources = [this] {
            FolderTreeSources s;
            s.home = home.path() / "home";
            s.devices.procfs = home.path() / "proc";
            s.devices.sysfs = home.path() / "sys";
            return s;
        };
        return host;
    }

    qvtest::TempDir home;
    qvtest::TempDir target;
    rectest::ScanWithRoots scan;
    TreeMaker& tree;
    rectest::RecordingShell shell;
    rectest::AnsweringPrompts prompts;
    std::uint64_t freeBytes = 1ull << 30;
    std::optional<std::uint64_t> freeEntries;  // the target's free inodes; nothing: not counted
    int checkUpdates = 0;
    std::vector<bool> freezes;
    std::vector<QWidget*> openDialogs;
};

TEST_F(FlowFixture, CheckedFilesGoBelowADatedFolderOfThePickedTargetAndTheFolderIsOpened) {
    UiCtrl::RecoveryFlow flow(Host());
    rectest::ModalDriver driver(rectest::PickAndConfirm(target.path().string()));
    EXPECT_EQ(flow.OnRecovery(nullptr), IDOK);
    ASSERT_EQ(shell.folders.size(), 1u);
    const fs::path dated = shell.folders[0];
    EXPECT_EQ(dated.parent_path(), target.path());
    const std::string d = dated.filename().string();
    EXPECT_EQ(FilesBelow(target.path()), (std::vector<std::string>{d + "/Data/small.txt", d + "/Data/sub/big.bin"}));
    EXPECT_EQ(scan.graph.LastRecoveryFolder(), target.path().string());
    EXPECT_EQ(checkUpdates, 1);
    EXPECT_EQ(freezes, (std::vector<bool>{true, false}));
    EXPECT_TRUE(UiCtrl::TakeRecoveryReported());
    EXPECT_FALSE(UiCtrl::TakeRecoveryReported());
    EXPECT_EQ(openDialogs.back(), nullptr);
    EXPECT_EQ(openDialogs.size(), 6u) << "each of the three dialogs set and cleared";
}

TEST_F(FlowFixture, ATargetWithoutRoomKeepsTheDialogOpenUntilTheUserCancels) {
    freeBytes = 1000;  // 6100 bytes are checked
    UiCtrl::RecoveryFlow flow(Host());
    int presses = 0;
    rectest::ModalDriver driver([&](QWidget* w) {
        auto* pick = dynamic_cast<SelExportPathDlg*>(w);
        ASSERT_NE(pick, nullptr);
        pick->OnFolderSelected(target.path().string());
        pick->SendMessage(WM_COMMAND, SelExportPathDlg::kOkButton, 0);
        ++presses;
        EXPECT_TRUE(pick->isVisible());
        // The folder tree's heading is no folder either.
        pick->OnFolderSelected("Computer");
        pick->SendMessage(WM_COMMAND, SelExportPathDlg::kOkButton, 0);
        EXPECT_TRUE(pick->isVisible());
        pick->PostMessage(WM_COMMAND, SelExportPathDlg::kCancelButton, 0);
    });
    EXPECT_EQ(flow.OnRecovery(nullptr), UiCtrl::kRecoveryTargetRefused);
    EXPECT_EQ(presses, 1);
    // The refusal names what is free; what is needed depends on the unit of
    // the target's file system.
    ASSERT_EQ(prompts.texts.size(), 2u);
    EXPECT_EQ(prompts.texts[0].substr(0, 20), recovery::NoRoomText(0, 0).substr(0, 20));
    EXPECT_NE(prompts.texts[0].find(FormatSizeText(1000)), std::string::npos) << prompts.texts[0];
    EXPECT_EQ(prompts.texts[1], LoadLangString("ExportPathInvalid"));
    EXPECT_TRUE(fs::is_empty(target.path()));
}

// Bytes to spare but too few inodes: the recovery makes five entries (its
// dated folder, Data, Data/sub and the two files), so a target with four
// free is refused before anything is written, in words of its own, and one
// with five takes them.
TEST_F(FlowFixture, ATargetWithTooFewFreeInodesIsRefusedBeforeAnythingIsWritten) {
    for (const std::uint64_t free : {std::uint64_t{4}, std::uint64_t{5}}) {
        SCOPED_TRACE(free);
        freeEntries = free;
        prompts.texts.clear();
        shell.folders.clear();
        UiCtrl::RecoveryFlow flow(Host());
        // Refused: the dialog stays open until the user cancels.
        const auto refused = [&](QWidget* w) {
            auto* pick = dynamic_cast<SelExportPathDlg*>(w);
            if (pick == nullptr) {
                // The recovery went on: its dialogs are closed so the test ends.
                ADD_FAILURE() << "a dialog after the target's";
                rectest::PickAndConfirm(target.path().string())(w);
                return;
            }
            pick->OnFolderSelected(target.path().string());
            pick->SendMessage(WM_COMMAND, SelExportPathDlg::kOkButton, 0);
            EXPECT_TRUE(pick->isVisible());
            pick->PostMessage(WM_COMMAND, SelExportPathDlg::kCancelButton, 0);
        };
        rectest::ModalDriver driver(free == 4 ? std::function<void(QWidget*)>(refused)
                                              : rectest::PickAndConfirm(target.path().string()));
        const int answer = flow.OnRecovery(nullptr);
        if (free == 4) {
            EXPECT_EQ(answer, UiCtrl::kRecoveryTargetRefused);
            ASSERT_EQ(prompts.texts.size(), 1u);
            EXPECT_EQ(prompts.texts[0], recovery::NoEntriesText(5, 4));
            EXPECT_TRUE(fs::is_empty(target.path()));
        } else {
            EXPECT_EQ(answer, IDOK);
            EXPECT_TRUE(prompts.texts.empty()) << prompts.texts[0];
            ASSERT_EQ(shell.folders.size(), 1u);
            const std::string d = fs::path(shell.folders[0]).filename().string();
            EXPECT_EQ(FilesBelow(target.path()), (std::vector<std::string>{d + "/Data/small.txt", d + "/Data/sub/big.bin"}));
        }
    }
}

TEST_F(FlowFixture, ATargetThatFillsUpWhileWritingIsAFailureThatCountsTheLostFiles) {
    // Files may grow to 4096 bytes here: the 6000-byte file cannot be written,
    // as on a full disk. Writes beyond the limit fail with EFBIG.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    UiCtrl::RecoveryFlow flow(Host());
    ExportResult* shown = nullptr;
    std::string title;
    rectest::ModalDriver driver([&](QWidget* w) {
        if (auto* result = dynamic_cast<ExportResult*>(w)) {
            shown = result;
            title = result->TitleText();
        }
        rectest::PickAndConfirm(target.path().string())(w);
    });
    const int answer = flow.OnRecovery(nullptr);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldSignal);

    EXPECT_EQ(answer, UiCtrl::kRecoveryNotSuccessful);
    EXPECT_NE(shown, nullptr) << "the user hears about the lost file";
    EXPECT_EQ(title, "1 of 2 files could not be recovered.");
    EXPECT_TRUE(shell.folders.empty()) << "a failed recovery opens no folder by itself";
    EXPECT_EQ(flow.FailedRecoveries(), 1);
}

TEST_F(FlowFixture, FilesWithUnreadableSectorsAreNamedInTheResultWithHowManyCameBackWhole) {
    // big.bin lies at sectors 102 to 113 (clusters from 100): two of them do not read.
    auto device = std::dynamic_pointer_cast<CMemoryStorageDevice>(scan.graph.GetScanDevice());
    ASSERT_NE(device, nullptr);
    device->SetUnreadable(100 + 3, 2);
    UiCtrl::RecoveryFlow flow(Host());
    std::string whole;
    std::vector<std::string> lines;
    int picture = 0;
    rectest::ModalDriver driver([&](QWidget* w) {
        if (auto* result = dynamic_cast<ExportResult*>(w)) {
            whole = result->WholeText();
            lines = result->DamageLines();
            picture = result->OutcomePicture();
        }
        rectest::PickAndConfirm(target.path().string())(w);
    });
    EXPECT_EQ(flow.OnRecovery(nullptr), IDOK);
    EXPECT_EQ(whole, "1 of 2 whole, 1 with unreadable sectors or missing bytes");
    EXPECT_EQ(lines, std::vector<std::string>{"big.bin (2 unreadable sectors written as zeros)"});
    EXPECT_EQ(picture, ExportResult::kPictureDamaged);
}

TEST_F(FlowFixture, OneFileGoesThroughTheSavePromptAndGetsItsExtension) {
    CFileNode* node = nullptr;
    tree.Add(tree.root(), File("report.pdf", 300, {{20, 1}}), kChecked, &node);
    prompts.savePath = (target.path() / "renamed").string();
    UiCtrl::RecoveryFlow flow(Host());
    rectest::ModalDriver driver(rectest::PickAndConfirm(""));
    EXPECT_EQ(flow.OnRecovery(node), IDOK);
    EXPECT_EQ(prompts.offered, "report.pdf");
    EXPECT_NE(prompts.offeredFilter.find("(*.pdf);;All Files (*.*)"), std::string::npos) << prompts.offeredFilter;
    EXPECT_EQ(FilesBelow(target.path()), std::vector<std::string>{"renamed.pdf"});
    EXPECT_EQ(shell.folders, std::vector<std::string>{target.path().string() + "/"});
    EXPECT_EQ(scan.graph.LastRecoveryFolder(), target.path().string());
    EXPECT_TRUE(freezes.empty()) << "a single file leaves the lists alone";

    // Cancelling the prompt ends the flow.
    prompts.savePath.reset();
    EXPECT_EQ(flow.OnRecovery(node), UiCtrl::kRecoveryTargetRefused);
}

TEST(RecoveryFlow, CancellingDuringTheExportSaysHowManyFilesWereNotWrittenAndNamesThem) {
    auto device = std::make_shared<rectest::GateDevice>();
    rectest::ScanWithRoots scan(device);
    TreeMaker& tree = scan.NewTree("Data");
    for (int i = 0; i < 10; ++i) tree.Add(tree.root(), File("f" + std::to_string(i), 512, {{10 + i, 1}}));
    qvtest::TempDir target;
    rectest::RecordingShell shell;
    rectest::AnsweringPrompts prompts;  // confirms the cancel
    UiCtrl::RecoveryFlowHost host;
    host.graph = &scan.graph;
    host.checks.onScannedDevice = [](const std::string&) { return false; };
    int resultsShown = 0;
    std::string title;
    std::vector<std::string> lines;
    int picture = 0;
    rectest::ModalDriver driver([&](QWidget* w) {
        if (auto* pick = dynamic_cast<SelExportPathDlg*>(w)) {
            pick->OnFolderSelected(target.path().string());
            pick->PostMessage(WM_COMMAND, SelExportPathDlg::kOkButton, 0);
        } else if (auto* progress = dynamic_cast<ExportProgress*>(w)) {
            ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return device->reading.load(); }, 5000));
            progress->SendMessage(WM_COMMAND, ExportProgress::kCancelCommand, 0);
            device->gate.Set();
        } else if (auto* result = dynamic_cast<ExportResult*>(w)) {
            ++resultsShown;
            title = result->TitleText();
            lines = result->DamageLines();
            picture = result->OutcomePicture();
            EXPECT_TRUE(result->ReasonText().empty()) << "the title says why";
            result->PostMessage(WM_COMMAND, ExportResult::kOk, 0);
        }
    });
    UiCtrl::RecoveryFlow flow(host);
    EXPECT_EQ(flow.OnRecovery(nullptr), UiCtrl::kRecoveryNotSuccessful);
    EXPECT_TRUE(shell.folders.empty());
    EXPECT_EQ(prompts.texts, std::vector<std::string>{LoadLangString("ConfirmCancel")});
    // The files the cancel left unwritten are counted and named; none of
    // them is in the target, and every other one is.
    ASSERT_EQ(resultsShown, 1);
    EXPECT_EQ(picture, ExportResult::kPictureFailed);
    std::vector<std::string> written;
    for (const std::string& file : FilesBelow(target.path())) written.push_back(fs::path(file).filename().string());
    ASSERT_FALSE(lines.empty()) << "the file being written when the cancel came";
    EXPECT_EQ(lines.size() + written.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        const std::string name = "f" + std::to_string(i);
        const bool named = std::find(lines.begin(), lines.end(), "Data/" + name + " (not written)") != lines.end();
        const bool there = std::find(written.begin(), written.end(), name) != written.end();
        EXPECT_NE(named, there) << name;
    }
    EXPECT_EQ(title, "The recovery was cancelled: " + std::to_string(written.size()) +
                         " of 10 files were written before the cancel, " + std::to_string(lines.size()) +
                         (lines.size() == 1 ? " was not." : " were not."));
}

// Lets the first `free` reads through, then holds every read until released.
// With `marked`, a held read is marked as a disk's reading thread marks one
// the system holds (disk_held_read), and its reader asks whoever is in charge
// `asks` times whether to wait on, as a disk's reader does once the read was
// held long: asked Stop, the read fails.
class HoldingDevice : public CMemoryStorageDevice {
public:
    explicit HoldingDevice(int free, bool marked = false)
        : CMemoryStorageDevice(storage_test::StampedBytes(4096)), free_(free), marked_(marked) {}
    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        // Given up, as a disk that stopped answering: nothing more is read.
        if (givenUp_) return 0;
        if (reads_.fetch_add(1) >= free_) {
            std::optional<disk_held_read::Scope> held;
            if (marked_) held.emplace(static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(count));
            holding = true;
            for (int i = 0; i < asks; ++i)
                if (!disk_silence::AskWhetherToAskAgain()) {
                    // Given up: the read stays with the system; the reader goes on without it.
                    if (i + 1 < asks) continue;
                    givenUp_ = true;
                    return 0;
                }
            gate.Wait();
        }
        return CMemoryStorageDevice::ReadSectors(buffer, first, count);
    }
    platform::Event gate{true, false};
    std::atomic<bool> holding{false};
    int asks = 0;

private:
    const int free_;
    const bool marked_;
    std::atomic<int> reads_{0};
    std::atomic<bool> givenUp_{false};
};

struct CancelFixture {
    explicit CancelFixture(std::shared_ptr<CMemoryStorageDevice> device, int files) : scan(std::move(device)) {
        TreeMaker& tree = scan.NewTree("Data");
        for (int i = 0; i < files; ++i) tree.Add(tree.root(), File("f" + std::to_string(i), 512, {{10 + i, 1}}));
        host.graph = &scan.graph;
        host.checks.onScannedDevice = [](const std::string&) { return false; };
    }
    std::vector<std::string> Written() const {
        std::vector<std::string> names;
        for (const std::string& file : FilesBelow(target.path())) names.push_back(fs::path(file).filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    rectest::ScanWithRoots scan;
    qvtest::TempDir target;
    rectest::RecordingShell shell;
    wiztest::ModalBoxes boxes;  // the cancel question, a real modal box
    UiCtrl::RecoveryFlowHost host;
};

// The user asks to cancel in the middle: the writer waits while the question
// is open, and the result counts what is on the disk, names what is not,
// and says where the written files are.
TEST(RecoveryFlow, TheCancelQuestionHoldsTheRecoveryAndTheResultCountsTheFilesOnDisk) {
    auto device = std::make_shared<HoldingDevice>(3);
    CancelFixture f(device, 10);
    std::int64_t doneWhenAsked = -1, doneBeforeAnswer = -1;
    ExportProgress* progress = nullptr;
    f.boxes.steps.push_back([&](QDialog& box) {
        ASSERT_NE(progress, nullptr);
        EXPECT_TRUE(progress->Paused());
        doneWhenAsked = progress->FilesDone();
        device->gate.Set();  // the disk would go on at once
        platform::ui::WaitWhilePumping([] { return false; }, 300);
        doneBeforeAnswer = progress->FilesDone();
        box.accept();  // yes, cancel
    });
    std::string title, link;
    std::vector<std::string> lines;
    bool folderShown = false;
    rectest::ModalDriver driver([&](QWidget* w) {
        if (auto* pick = dynamic_cast<SelExportPathDlg*>(w)) {
            pick->OnFolderSelected(f.target.path().string());
            pick->PostMessage(WM_COMMAND, SelExportPathDlg::kOkButton, 0);
        } else if (auto* shown = dynamic_cast<ExportProgress*>(w)) {
            progress = shown;
            ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return device->holding.load(); }, 5000));
            // By the keyboard, Cancel is the one stop, with a visible focus.
            const tabwalk::TabWalk walk = tabwalk::WalkTab(*shown, 10);
            tabwalk::ExpectReadableRound(*shown, walk);
            EXPECT_EQ(walk.stops.size(), 1u);
            // The question is asked from the dialog's own command, as the
            // cancel button does.
            shown->PostMessage(WM_COMMAND, ExportProgress::kCancelCommand, 0);
        } else if (auto* result = dynamic_cast<ExportResult*>(w)) {
            title = result->TitleText();
            lines = result->DamageLines();
            folderShown = result->SkinItem(ExportResult::kLabel)->IsVisible() &&
                          result->SkinItem(ExportResult::kLink)->IsVisible();
            if (auto* item = dynamic_cast<UiCtrl::UILinkItem*>(result->SkinItem(ExportResult::kLink)))
                link = item->Text();
            if (qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR"))
                result->grab().save(QDir(qEnvironmentVariable("QV_SCREENSHOT_DIR")).filePath("cancel-result.png"));
            result->PostMessage(WM_COMMAND, ExportResult::kOk, 0);
        }
    });
    UiCtrl::RecoveryFlow flow(f.host);
    EXPECT_EQ(flow.OnRecovery(nullptr), UiCtrl::kRecoveryNotSuccessful);
    ASSERT_NE(progress, nullptr);
    const std::vector<std::string> written = f.Written();
    EXPECT_EQ(doneBeforeAnswer, doneWhenAsked) << "no file was finished while the question was open";
    EXPECT_EQ(static_cast<std::int64_t>(written.size()), doneWhenAsked);
    ASSERT_FALSE(written.empty()) << "the files before the held read";
    ASSERT_LT(written.size(), 10u);
    const std::size_t notWritten = 10 - written.size();
    EXPECT_EQ(title, "The recovery was cancelled: " + std::to_string(written.size()) +
                         " of 10 files were written before the cancel, " + std::to_string(notWritten) +
                         (notWritten == 1 ? " was not." : " were not."));
    ASSERT_EQ(lines.size(), notWritten);
    for (const std::string& line : lines) {
        const std::string name = line.substr(std::string("Data/").size(), line.find(' ') - 5);
        EXPECT_FALSE(std::binary_search(written.begin(), written.end(), name)) << line;
    }
    EXPECT_TRUE(folderShown) << "the written files are somewhere: the result says where";
    ASSERT_EQ(FilesBelow(f.target.path()).size(), written.size());
    EXPECT_EQ(fs::path(link).parent_path(), f.target.path());
    EXPECT_EQ(fs::path(FilesBelow(f.target.path())[0]).begin()->string(), fs::path(link).filename().string());
    EXPECT_EQ(f.boxes.texts, std::vector<std::string>{LoadLangString("ConfirmCancel")});
}

// Every way to close the recovery's dialog asks the question its Cancel
// button asks, and the dialog stays until it is answered: the window's close
// (Alt+F4, the title bar) and Escape. No: every file is written. Yes: as a
// cancel, the files not written are named and no file is left in part.
TEST(RecoveryFlow, EveryWayToCloseTheDialogAsksTheCancelQuestion) {
    struct Case {
        const char* name;
        bool escape;  // else the window's close
        bool yes;
    };
    const Case cases[] = {{"the window's close, answered no", false, false},
                          {"the window's close, answered yes", false, true},
                          {"Escape, answered yes", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<HoldingDevice>(3);
        CancelFixture f(device, 10);
        ExportProgress* progress = nullptr;
        bool openWhileAsked = false;
        f.boxes.steps.push_back([&](QDialog& box) {
            openWhileAsked = progress != nullptr && progress->isVisible();
            device->gate.Set();
            if (c.yes)
                box.accept();
            else
                box.reject();
        });
        std::string title;
        std::vector<std::string> lines;
        rectest::ModalDriver driver([&](QWidget* w) {
            if (auto* shown = dynamic_cast<ExportProgress*>(w)) {
                progress = shown;
                ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return device->holding.load(); }, 5000));
                if (c.escape)
                    QTest::keyClick(shown, Qt::Key_Escape);
                else
                    shown->close();
                // The question comes (its step lets the disk go), or the
                // dialog went without one: either way the disk goes on.
                platform::ui::WaitWhilePumping([&] { return !f.boxes.texts.empty() || !shown->isVisible(); }, 5000);
                device->gate.Set();
                return;
            }
            if (auto* result = dynamic_cast<ExportResult*>(w)) {
                title = result->TitleText();
                lines = result->DamageLines();
            }
            rectest::PickAndConfirm(f.target.path().string())(w);
        });
        UiCtrl::RecoveryFlow flow(f.host);
        const int outcome = flow.OnRecovery(nullptr);
        EXPECT_EQ(f.boxes.texts, std::vector<std::string>{LoadLangString("ConfirmCancel")});
        EXPECT_TRUE(openWhileAsked) << "the dialog stays until the question is answered";
        const std::vector<std::string> written = f.Written();
        // Whatever the answer, a file in the target is whole.
        for (const std::string& file : FilesBelow(f.target.path()))
            EXPECT_EQ(fs::file_size(f.target.path() / file), 512u) << file;
        if (!c.yes) {
            EXPECT_EQ(outcome, IDOK);
            EXPECT_EQ(written.size(), 10u);
            continue;
        }
        EXPECT_EQ(outcome, UiCtrl::kRecoveryNotSuccessful);
        ASSERT_LT(written.size(), 10u);
        EXPECT_EQ(lines.size() + written.size(), 10u) << title;
        for (const std::string& line : lines) {
            EXPECT_NE(line.find(" (not written)"), std::string::npos) << line;
            const std::string name = line.substr(std::string("Data/").size(), line.find(' ') - 5);
            EXPECT_FALSE(std::binary_search(written.begin(), written.end(), name)) << line;
        }
    }
}

// A read the disk holds while files are written: the dialog says, under its
// bar, where the disk is slow and for how long, as the scan's strip does;
// once the read comes back the line goes.
TEST(RecoveryFlow, TheDialogSaysAReadTheDiskHolds) {
    auto device = std::make_shared<HoldingDevice>(3, true);
    CancelFixture f(device, 10);
    std::string said, after;
    rectest::ModalDriver driver([&](QWidget* w) {
        if (auto* shown = dynamic_cast<ExportProgress*>(w)) {
            ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return device->holding.load(); }, 5000));
            // Only a bound against a hang: the line comes once the read was held a while.
            platform::ui::WaitWhilePumping([&] { return !shown->SlowLine().empty(); }, 20000);
            said = shown->SlowLine();
            device->gate.Set();
            platform::ui::WaitWhilePumping([&] { return shown->SlowLine().empty(); }, 20000);
            after = shown->SlowLine();
            return;
        }
        rectest::PickAndConfirm(f.target.path().string())(w);
    });
    UiCtrl::RecoveryFlow flow(f.host);
    EXPECT_EQ(flow.OnRecovery(nullptr), IDOK);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.rfind("The disk is slow to read sectors ", 0), 0u) << said;
    EXPECT_NE(said.find(": waiting 00:00:0"), std::string::npos) << said;
    EXPECT_EQ(after, "");
    EXPECT_EQ(f.Written().size(), 10u);
}

// A disk question about a read the disk holds, answered Stop: one box, not
// a second one for the same read (a disk's reader asks again as it waits
// for the read its stop left; given up, the disk reads nothing more). The box says the read and how long it was
// held, not that the disk was asked again.
TEST(RecoveryFlow, StopInTheHeldReadBoxIsAnsweredOnce) {
    auto device = std::make_shared<HoldingDevice>(3, true);
    device->asks = 2;
    CancelFixture f(device, 10);
    f.boxes.steps.push_back([&](QDialog& box) { box.reject(); });  // Stop
    rectest::ModalDriver driver(rectest::PickAndConfirm(f.target.path().string()));
    UiCtrl::RecoveryFlow flow(f.host);
    flow.OnRecovery(nullptr);
    device->gate.Set();
    ASSERT_FALSE(f.boxes.texts.empty());
    EXPECT_EQ(f.boxes.texts[0].rfind("The disk has held a read of sectors ", 0), 0u) << f.boxes.texts[0];
    EXPECT_NE(f.boxes.texts[0].find(" for 00:00:"), std::string::npos) << f.boxes.texts[0];
    EXPECT_EQ(f.boxes.texts[0].find("asked again"), std::string::npos) << f.boxes.texts[0];
    EXPECT_EQ(f.boxes.texts.size(), 1u) << "the same read asked about twice";
    EXPECT_EQ(f.boxes.leftOpen, 0);
}

// The user answers the question after the last file was written: nothing was
// stopped, and the result says the recovery completed.
TEST(RecoveryFlow, ACancelAnsweredAfterTheLastFileSaysTheRecoveryCompleted) {
    auto device = std::make_shared<HoldingDevice>(0);
    CancelFixture f(device, 3);
    f.boxes.steps.push_back([&](QDialog& box) {
        // The writer's end arrives while the question is open.
        platform::ui::WaitWhilePumping([] { return false; }, 300);
        box.accept();
    });
    std::string title;
    int picture = 0;
    rectest::ModalDriver driver([&](QWidget* w) {
        if (auto* progress = dynamic_cast<ExportProgress*>(w)) {
            ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return device->holding.load(); }, 5000));
            device->gate.Set();
            // Not handling events: the writer's end waits in the queue.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (progress->FilesDone() < 3 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            progress->SendMessage(WM_COMMAND, ExportProgress::kCancelCommand, 0);
        } else if (auto* result = dynamic_cast<ExportResult*>(w)) {
            title = result->TitleText();
            picture = result->OutcomePicture();
        }
        rectest::PickAndConfirm(f.target.path().string())(w);
    });
    UiCtrl::RecoveryFlow flow(f.host);
    EXPECT_EQ(flow.OnRecovery(nullptr), IDOK);
    EXPECT_EQ(f.boxes.texts, std::vector<std::string>{LoadLangString("ConfirmCancel")});
    EXPECT_EQ(title, LoadLangString("RecoveryCompleted"));
    EXPECT_EQ(picture, ExportResult::kPictureWhole);
    EXPECT_EQ(f.Written(), (std::vector<std::string>{"f0", "f1", "f2"}));
    EXPECT_EQ(f.shell.folders.size(), 1u) << "the folder is opened as after any recovery";
    EXPECT_EQ(flow.FailedRecoveries(), 0);
}

TEST(RecoveryFlow, ADiskThatStopsAnsweringDuringTheExportIsSaidAndTheFilesNotWrittenAreNamed) {
    // Every read fails from the moment the second file's read meets a bad
    // sector, as a drive that went silent: the first file is whole, the
    // second kept with what read before, and the rest (also in a folder and
    // in another root) are not written.
    auto state = std::make_shared<storage_test::FakeDiskState>();
    state->sizeBytes = 200000 * 512;
    state->badSectors.insert(5000 + 3000);
    state->onFailedRead = [&state = *state] { state.deadError = EIO; };
    storage_test::FakeDiskProvider provider(state);
    rectest::ScanWithRoots scan(std::make_shared<CDiskDevice>(0, &provider));
    TreeMaker& data = scan.NewTree("Data", 0);
    data.Add(data.root(), File("one", 20 * 512, {{1000, 20}}));
    data.Add(data.root(), File("two", 4096 * 512, {{5000, 4096}}));
    data.Add(data.root(), File("three", 20 * 512, {{90000, 20}}));
    data.Add(data.Folder(data.root(), "sub"), File("four", 20 * 512, {{91000, 20}}));
    TreeMaker& more = scan.NewTree("More", 0);
    more.Add(more.root(), File("five", 20 * 512, {{92000, 20}}));
    qvtest::TempDir target;
    rectest::RecordingShell shell;
    rectest::AnsweringPrompts prompts;
    prompts.answer = IDCANCEL;  // stop: the disk is not asked again
    UiCtrl::RecoveryFlowHost host;
    host.graph = &scan.graph;
    host.checks.onScannedDevice = [](const std::string&) { return false; };
    std::string title, reason;
    std::vector<std::string> lines;
    int listRows = 0;
    rectest::ModalDriver driver([&](QWidget* w) {
        if (auto* result = dynamic_cast<ExportResult*>(w)) {
            title = result->TitleText();
            reason = result->ReasonText();
            lines = result->DamageLines();
            if (result->DamageList() != nullptr) listRows = result->DamageList()->count();
            if (qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR"))
                result->grab().save(QDir(qEnvironmentVariable("QV_SCREENSHOT_DIR")).filePath("recovery-disk-stopped.png"));
        }
        rectest::PickAndConfirm(target.path().string())(w);
    });
    UiCtrl::RecoveryFlow flow(host);
    EXPECT_EQ(flow.OnRecovery(nullptr), UiCtrl::kRecoveryNotSuccessful);
    EXPECT_EQ(title, "3 of 5 files could not be recovered.");
    EXPECT_EQ(reason, LoadLangString("RecoveryDiskStopped"));
    EXPECT_NE(reason.find("The disk stopped answering"), std::string::npos) << reason;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("two (", 0), 0u) << lines[0];
    // Not read because the disk stopped answering: never said unreadable.
    EXPECT_NE(lines[0].find(" sectors not read (the disk stopped answering) written as zeros"), std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[0].find("unreadable"), std::string::npos) << lines[0];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
              (std::vector<std::string>{"Data/three (not written)", "Data/sub/four (not written)",
                                        "More/five (not written)"}));
    EXPECT_EQ(listRows, 4) << "every line is in the dialog's list";
    std::vector<std::string> written;
    for (const std::string& file : FilesBelow(target.path())) written.push_back(fs::path(file).filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(prompts.texts, std::vector<std::string>{LoadLangString("DiskSilentRecovery")});
    EXPECT_LE(state->deadReads, CDiskDevice::kFailuresBeforeCheck + 2 + 2 * CDiskDevice::DefaultAskAgainPauses().size());
}

TEST_F(FlowFixture, NothingToRecoverFrom) {
    UiCtrl::RecoveryFlow flow(Host());
    CFileNode bare;
    EXPECT_EQ(flow.OnRecovery(&bare), UiCtrl::kRecoveryNoProperties);
    for (CFileSystemNode* root : scan.graph.GetRootNodes()) scan.graph.RemoveRootNode(root);
    EXPECT_EQ(flow.OnRecovery(nullptr), UiCtrl::kRecoveryNoRoots);
}

// A scan that found no file (a card whose Music folder holds nothing): the
// user hears there is nothing to recover; no folder is asked for or made, and
// no "completed" is said.
TEST_F(FlowFixture, ResultsWithoutAFileRecoverNothingAndSaySo) {
    for (CFileSystemNode* root : scan.graph.GetRootNodes()) scan.graph.RemoveRootNode(root);
    TreeMaker& card = scan.NewTree("Card");
    card.Folder(card.Folder(card.root(), "Music"), "Albums");
    UiCtrl::TakeRecoveryReported();  // what an earlier recovery left
    UiCtrl::RecoveryFlow flow(Host());
    rectest::ModalDriver driver(rectest::PickAndConfirm(target.path().string()));
    EXPECT_EQ(flow.OnRecovery(nullptr), UiCtrl::kRecoveryNothingChecked);
    EXPECT_EQ(driver.count, 0) << "no dialog opened";
    EXPECT_EQ(prompts.texts, std::vector<std::string>{LoadLangString("NothingToRecover")});
    EXPECT_TRUE(fs::is_empty(target.path()));
    EXPECT_TRUE(shell.folders.empty());
    EXPECT_FALSE(UiCtrl::TakeRecoveryReported());
}

}  // namespace

TEST_F(FlowFixture, TheResultsPagesRecoverCommandRunsTheFlow) {
    UiCtrl::InstallRecoveryFlow();
    QWidget parent;
    parent.resize(900, 600);
    UiCtrl::RecoveryGraphWnd page(&scan.graph);
    page.Create(&parent, 2, 0, 898, 563, platform::ui::WS_VISIBLE);
    parent.show();
    QApplication::processEvents();
    std::vector<QWidget*> seen;
    rectest::ModalDriver driver([&](QWidget* w) {
        seen.push_back(w);
        rectest::PickAndConfirm(target.path().string())(w);
    });
    EXPECT_EQ(page.OnCommand(UiCtrl::kPageRecover, 0), IDOK);
    ASSERT_EQ(shell.folders.size(), 1u);
    const std::string d = fs::path(shell.folders[0]).filename().string();
    EXPECT_EQ(FilesBelow(target.path()), (std::vector<std::string>{d + "/Data/small.txt", d + "/Data/sub/big.bin"}));
    UiCtrl::SetResultsPageHooks({});
}

namespace {

TEST(RecoveryTargetDialog, EscapeCancelsItAsTheCancelButtonDoes) {
    RecoveryGraph graph{ScanDriverOptions{}};
    SelExportPathDlg dialog(nullptr, &graph);
    bool stillOpen = false;
    // The key goes where the user's focus is, the folder tree.
    QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(dialog.Tree(), Qt::Key_Escape); });
    QTimer::singleShot(3000, &dialog, [&] {
        stillOpen = true;
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(stillOpen);
}

}  // namespace

namespace {

// The scanned disk goes away while files are written, or once the result is
// up: the recovery's result says it, with no second notice about a scan
// (none ran) and no question about cancelling.
TEST(RecoveryFlow, ADiskLostDuringARecoveryIsSaidByItsResultAlone) {
    struct Case {
        const char* name;
        bool whileWriting;
    } cases[] = {{"lost while writing", true}, {"lost with the result open", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<HoldingDevice>(3);
        CancelFixture f(device, 10);
        wiztest::FakeSource source;
        UiCtrl::InstallRecoveryFlow();
        QWidget parent;
        parent.resize(900, 600);
        UiCtrl::RecoveryGraphWnd page(&f.scan.graph);
        page.Create(&parent, 2, 0, 898, 563, platform::ui::WS_VISIBLE);
        parent.show();
        QApplication::processEvents();
        std::string title, reason;
        std::size_t named = 0;
        bool resultStayed = false;
        rectest::ModalDriver driver([&](QWidget* w) {
            if (auto* pick = dynamic_cast<SelExportPathDlg*>(w)) {
                pick->OnFolderSelected(f.target.path().string());
                pick->PostMessage(WM_COMMAND, SelExportPathDlg::kOkButton, 0);
            } else if (auto* progress = dynamic_cast<ExportProgress*>(w)) {
                ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return device->holding.load(); }, 5000));
                if (c.whileWriting) {
                    source.ready = false;
                    EXPECT_EQ(page.LostDevice(0), 0);
                    EXPECT_TRUE(platform::ui::WaitWhilePumping([&] { return progress->DiskStopped(); }, 5000));
                }
                device->gate.Set();
            } else if (auto* result = dynamic_cast<ExportResult*>(w)) {
                if (!c.whileWriting) {
                    source.ready = false;
                    EXPECT_EQ(page.LostDevice(0), 0);
                    platform::ui::WaitWhilePumping([] { return false; }, 200);
                    resultStayed = result->isVisible();
                }
                title = result->TitleText();
                reason = result->ReasonText();
                named = result->DamageLines().size();
                result->PostMessage(WM_COMMAND, ExportResult::kOk, 0);
            }
        });
        page.OnCommand(UiCtrl::kPageRecover, 0);
        EXPECT_TRUE(f.boxes.texts.empty()) << "neither a cancel question nor a notice about a scan";
        const std::size_t written = f.Written().size();
        if (c.whileWriting) {
            ASSERT_LT(written, 10u);
            EXPECT_EQ(title, std::to_string(10 - written) + " of 10 files could not be recovered.");
            EXPECT_EQ(reason, LoadLangString("RecoveryDiskStopped"));
            EXPECT_EQ(named, 10 - written);
        } else {
            EXPECT_EQ(written, 10u);
            EXPECT_EQ(title, LoadLangString("RecoveryCompleted"));
            EXPECT_TRUE(resultStayed) << "the loss does not close the result";
        }
        UiCtrl::SetResultsPageHooks({});
    }
}

}  // namespace
