// The export progress dialog's worker over made-up result trees on an
// in-memory device: only checked roots below one dated folder, a root with a
// failing file not stopping the next, a single file and the folder it names
// afterwards, the bar clamped to 100, a confirmed cancel during a long read;
// and the result dialog opening the folder.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <regex>

#include "platform/os/Event.h"
#include "platform/os/Paths.h"
#include "platform/ui/PumpingWait.h"
#include "tests/support/TempDir.h"
#include "tests/support/KeyPress.h"
#include "tests/wizard/RecoveryTestSupport.h"
#include "tests/wizard/ResultsPageScan.h"
#include "app/ResourceManager.h"
#include "platform/ui/Canvas.h"
#include <QCoreApplication>
#include <QHelpEvent>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include "app/skin/UILinkItem.h"
#include "wizard/recovery/ExportProgress.h"
#include "wizard/recovery/ExportResult.h"
#include "wizard/recovery/TargetChecks.h"

namespace fs = std::filesystem;
using rectest::FakeFile;
using rectest::TreeMaker;
using writer_test::FilesBelow;
using writer_test::ReadAll;
using writer_test::Units;

namespace {

// Runs the export progress and result dialogs over made-up scan results and compares the files
// written, and the texts shown, with what the trees asked for. A test hangs files with cluster
// runs below the roots of a ScanWithRoots, sets a target and either calls ExportThread directly or
// runs DoModal with a ModalDriver that acts while the dialog is open. The language and the content
// check are process-wide, so tests that change them set them back at the end. kBase is the
// distance from a run's cluster to its place on the device: cluster 2 is expected at unit 102.
constexpr std::int64_t kBase = 100;

// A run is {first cluster, number of clusters}, with 512 bytes to a cluster: 700 bytes need {2,
// 2}. Size and runs are not compared here, so a test can make a file whose records do not fit
// together.
platform::RefPtr<FakeFile> File(const std::string& name, std::int64_t size, std::vector<DataRun> runs) {
    auto f = FakeFile::Make(name, size);
    f->runs = std::move(runs);
    return f;
}

// 4096 units of 512 bytes, 2 MiB in all. Units(first, count) gives the bytes expected from the
// same places, so a run used with kBase + cluster must stay below 4096.
std::shared_ptr<CMemoryStorageDevice> Stamped() {
    return std::make_shared<CMemoryStorageDevice>(storage_test::StampedBytes(4096));
}

TEST(ExportProgress, TheDatedFolderIsNamedInTheLanguageOfTheWindow) {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    // Months count from zero, so 2 is March and comes out as 03 in the folder name, ahead of the
    // day.
    local.tm_mon = 2;
    local.tm_mday = 7;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_sec = 9;
    // Lets mktime work out whether daylight saving applies, so that 14:05:09 stays the local time
    // in whatever zone the test runs.
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    const std::string english = "Recovered data 03-07-2026 at 14_05_09";
    struct Case {
        const char* line;  // the language file's only line ("" for none)
        std::string expected;
    };
    // A usable text takes six numbers: month, day, year, hour, minute and second. The English name
    // stands in when the text is missing, when a %s would make a printf-style call read a number
    // as a pointer, or when a slash would split the folder in two.
    const Case cases[] = {
        {"RecoveredFolder=Wiederhergestellte Daten %02d-%02d-%04d um %02d_%02d_%02d",
         "Wiederhergestellte Daten 03-07-2026 um 14_05_09"},
        {"", english},
        {"RecoveredFolder=Daten %s", english},                         // wrong arguments
        {"RecoveredFolder=a/%02d-%02d-%04d %02d_%02d_%02d", english},  // two folder levels
    };
    // SetLanguage is given a bare file name, so the file goes into the program's own folder.
    const fs::path file = fs::path(platform::GetExeDirectory()) / "Folder.dat";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before SetLanguage reads it. The language index stays 0 while the content changes, so
        // each round depends on the file being read anew.
        std::ofstream(file) << "[string]\n" << c.line << "\n";
        ResourceManager::GetInstance()->SetLanguage(0, "Folder.dat");
        EXPECT_EQ(ExportProgress::DatedFolderName(when), c.expected);
    }
    // The shipped language is loaded again before the made-up file goes, and it also serves the
    // last check.
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    fs::remove(file);
    EXPECT_EQ(ExportProgress::DatedFolderName(when), english) << "the shipped English text";
}

TEST(ExportProgress, WritesOnlyCheckedRootsBelowOneDatedFolderAndGoesOnAfterAFailedFile) {
    rectest::ScanWithRoots scan(Stamped());
    TreeMaker& unchecked = scan.NewTree("Unchecked");
    unchecked.Add(unchecked.root(), File("no.txt", 10, {{1, 1}}), kUnchecked);
    unchecked.root()->SetCheckState(kUnchecked);
    TreeMaker& first = scan.NewTree("First");
    first.Add(first.root(), File("ok.bin", 700, {{2, 2}}));
    FakeFile* broken = first.Add(first.root(), File("broken.bin", 600, {}));
    broken->hasRuns = false;  // data nowhere to be found: the writer fails this file
    TreeMaker& second = scan.NewTree("Second");
    // The folder and its root are marked partly checked by hand, to match one checked and one
    // unchecked file below. The export has to go down into such a folder and still leave out.txt
    // behind.
    CFileNode* docs = second.Folder(second.root(), "docs", kPartlyChecked);
    second.Add(docs, File("in.txt", 100, {{5, 1}}));
    second.Add(docs, File("out.txt", 100, {{6, 1}}), kUnchecked);
    second.root()->SetCheckState(kPartlyChecked);

    qvtest::TempDir target;
    ExportProgress dialog(nullptr, &scan.graph);
    dialog.SetTarget(target.path().string());
    // Calling the worker directly runs the export on the test's own thread, with no dialog shown.
    // The result is kRecoverDone although broken.bin fails: a single lost file shows in the
    // counts, not in the result.
    EXPECT_EQ(dialog.ExportThread(), kRecoverDone);
    // One dated folder in the target, holding both checked roots.
    const fs::path dated = dialog.Target();
    EXPECT_EQ(dated.parent_path(), target.path());
    EXPECT_TRUE(std::regex_match(dated.filename().string(),
                                 std::regex(R"(Recovered data \d\d-\d\d-\d{4} at \d\d_\d\d_\d\d)")));
    // The file that failed before its first byte leaves no empty file behind.
    EXPECT_EQ(FilesBelow(target.path()),
              (std::vector<std::string>{dated.filename().string() + "/First/ok.bin",
                                        dated.filename().string() + "/Second/docs/in.txt"}));
    // Two clusters are 1024 bytes and the file has 700. The comparison also fails if the 324 bytes
    // behind the file's end were written.
    const auto bytes = Units(kBase + 2, 2);
    EXPECT_EQ(ReadAll(dated / "First" / "ok.bin"), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 700));
    // Three checked files, two written: the broken one is counted as missing.
    EXPECT_EQ(dialog.TotalFiles(), 3);
    EXPECT_EQ(dialog.FilesDone(), 2);
    EXPECT_FALSE(dialog.Cancelled());
}

// A 2 MiB disk whose first root lists four hundred damaged deleted files of
// a million bytes each, and whose second lists three whole files: the
// target's need and what the recovery writes across both roots stay within
// the disk's bytes, the whole files are written in full however late they
// come, and the damaged file the bound cuts says what it misses.
TEST(ExportProgress, WhatAllRootsWriteStaysWithinTheDisksBytes) {
    constexpr std::int64_t kDiskBytes = 4096 * 512;
    rectest::ScanWithRoots scan(Stamped());
    TreeMaker& lies = scan.NewTree("Lies");
    for (int i = 0; i < 400; ++i) {
        // 1954 clusters are 1,000,448 bytes, just enough for the claimed million. The runs start
        // at cluster 0 to 600, so they overlap heavily and end by cluster 2554, clear of the whole
        // files at 3000. Together the 400 files claim 400,000,000 bytes of a disk of 2,097,152.
        auto made = File("lie" + std::to_string(i) + ".bin", 1'000'000, {{(i % 7) * 100, 1954}});
        made->state = kStateDeleted | kStateDamaged;
        lies.Add(lies.root(), made);
    }
    TreeMaker& keep = scan.NewTree("Keep");
    // 40 clusters hold 20,480 bytes, enough for 20,000, and starting 40 apart the three runs touch
    // without overlapping. This root comes last, so its files would suffer if the damaged ones
    // used up the bound.
    for (int i = 0; i < 3; ++i) keep.Add(keep.root(), File("live" + std::to_string(i) + ".bin", 20'000, {{3000 + i * 40, 40}}));

    qvtest::TempDir target;
    const std::optional<recovery::TargetNeed> need = recovery::ScanTargetCheckEnv(scan.graph).need(target.path().string());
    ASSERT_TRUE(need.has_value());
    // The limit is loose, about 4.2 million bytes, but still far below the 400,060,000 that the
    // records claim, so a need that simply adds up sizes fails.
    EXPECT_LE(need->bytes, 2 * kDiskBytes) << "the need counts the sizes the records claim";

    ExportProgress dialog(nullptr, &scan.graph);
    dialog.SetTarget(target.path().string());
    dialog.ExportThread();
    const fs::path dated = dialog.Target();
    for (int i = 0; i < 3; ++i) {
        std::vector<std::uint8_t> want = Units(kBase + 3000 + i * 40, 40);
        want.resize(20'000);
        EXPECT_EQ(ReadAll(dated / "Keep" / ("live" + std::to_string(i) + ".bin")), want) << i;
    }
    // What was written is added up from the target itself, not from the dialog's counters. The sum
    // must lie above the 60,000 bytes of the whole files, so some damaged data is saved too, and
    // at or below the disk's 2,097,152.
    std::int64_t written = 0;
    for (const auto& e : fs::recursive_directory_iterator(dated))
        if (e.is_regular_file()) written += static_cast<std::int64_t>(e.file_size());
    EXPECT_LE(written, kDiskBytes);
    EXPECT_GT(written, 3 * 20'000) << "the disk's bytes left are written too";
    std::int64_t missing = 0;
    for (const ExportProgress::DamagedFile& f : dialog.DamagedFiles()) missing += f.missingBytes;
    // Even if the whole disk had gone to the damaged files, at least 400,000,000 - 2,097,152 =
    // 397,902,848 bytes would be missing, and the dialog has to account for them.
    EXPECT_GE(missing, 400 * 1'000'000 - kDiskBytes) << "the bytes the bound left out are not said missing";
}

TEST(ExportProgress, OneFileIsWrittenUnderItsChosenNameAndTheTargetThenNamesItsFolder) {
    rectest::ScanWithRoots scan(Stamped());
    TreeMaker& tree = scan.NewTree("NTFS");
    CFileNode* node = nullptr;
    tree.Add(tree.root(), File("photo.jpg", 1000, {{7, 2}}), kChecked, &node);
    qvtest::TempDir target;
    const fs::path path = target.path() / "chosen.jpg";
    ExportProgress dialog(nullptr, &scan.graph);
    // With a node set, the target is the path of the file to write, not a folder to make a dated
    // folder in. After the export, Target gives the containing folder with a slash at its end.
    dialog.SetNode(node);
    dialog.SetTarget(path.string());
    EXPECT_EQ(dialog.ExportThread(), kRecoverDone);
    EXPECT_EQ(dialog.Target(), target.path().string() + "/");
    EXPECT_EQ(FilesBelow(target.path()), std::vector<std::string>{"chosen.jpg"});
    EXPECT_EQ(dialog.TotalFiles(), 1);
    EXPECT_EQ(dialog.FilesDone(), 1);
    EXPECT_EQ(dialog.PercentDone(), 100);
    // The progress line keeps the name the file had on the scanned volume, not the name chosen for
    // the copy.
    EXPECT_EQ(dialog.CurrentFile(), "photo.jpg");
    // A space after the label's colon, in every language.
    EXPECT_EQ(dialog.FileLine(), "Recovering: photo.jpg");
    // FileLine puts its text together when it is called, so the finished export can be asked again
    // in each language. Comparing from the first colon leaves the translated label free but fixes
    // exactly one space before the name.
    for (const wiztest::LanguageFile& language : wiztest::kLanguageFiles) {
        ResourceManager::GetInstance()->SetLanguage(language.index, language.file);
        const std::string line = dialog.FileLine();
        const std::size_t colon = line.find(':');
        ASSERT_NE(colon, std::string::npos) << language.file << ": " << line;
        EXPECT_EQ(line.substr(colon), ": photo.jpg") << language.file;
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

TEST(ExportProgress, TheBarStaysBetweenZeroAndAHundred) {
    // No graph is needed, since the test calls the progress callbacks itself and exports nothing.
    ExportProgress dialog(nullptr, nullptr);
    dialog.OnBegin(1, 0);
    dialog.OnBytesDone(500);
    EXPECT_EQ(dialog.PercentDone(), 0) << "nothing to measure against";
    // A new begin drops the earlier progress: 400 of 1000 bytes give 40, which the 500 bytes
    // reported before must not raise.
    dialog.OnBegin(2, 1000);
    dialog.OnBytesDone(400);
    EXPECT_EQ(dialog.PercentDone(), 40);
    dialog.OnBytesDone(2000);  // a file larger than counted
    EXPECT_EQ(dialog.PercentDone(), 100);
    // Multiplying INT64_MAX / 2 by 100 would overflow 64 bits, so a percentage worked out that way
    // could come out negative. Only the range is checked, not the exact half.
    dialog.OnBegin(1, INT64_MAX);
    dialog.OnBytesDone(INT64_MAX / 2);
    EXPECT_GE(dialog.PercentDone(), 0);
    EXPECT_LE(dialog.PercentDone(), 100);
}

TEST(ExportProgress, AConfirmedCancelEndsTheDialogAfterTheWritersNextCall) {
    auto device = std::make_shared<rectest::GateDevice>();
    rectest::ScanWithRoots scan(device);
    TreeMaker& tree = scan.NewTree("NTFS");
    // Twenty files of one cluster each, at clusters 10 to 29, leave the worker plenty to do when
    // the cancel arrives during its first reads.
    for (int i = 0; i < 20; ++i) tree.Add(tree.root(), File("f" + std::to_string(i), 512, {{10 + i, 1}}));
    qvtest::TempDir target;
    rectest::AnsweringPrompts prompts;
    ExportProgress dialog(nullptr, &scan.graph);
    dialog.SetTarget(target.path().string());
    rectest::ModalDriver driver([&](QWidget*) {
        // Waits until the worker is inside a read, so that the cancel really falls in the middle
        // of the export. The wait pumps messages, because it runs on the thread that also serves
        // the dialog.
        ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return device->reading.load(); }, 5000));
        // Declined first: nothing changes.
        prompts.answer = platform::ui::IDCANCEL;
        dialog.SendMessage(platform::ui::WM_COMMAND, ExportProgress::kCancelCommand, 0);
        EXPECT_FALSE(dialog.Cancelled());
        prompts.answer = platform::ui::IDOK;
        dialog.SendMessage(platform::ui::WM_COMMAND, ExportProgress::kCancelCommand, 0);
        EXPECT_TRUE(dialog.Cancelled());
        // The read is let go only after the cancel is confirmed. Opened earlier, the gate would
        // let the worker write all twenty files before the cancel was seen.
        device->gate.Set();
    });
    EXPECT_EQ(dialog.DoModal(), platform::ui::IDCANCEL);
    EXPECT_EQ(dialog.Result(), kRecoverCancelled);
    EXPECT_LT(dialog.FilesDone(), 20);
    // One question for the declined cancel and one for the confirmed one: declining must not keep
    // the dialog from asking again.
    EXPECT_EQ(prompts.texts.size(), 2u);
    // The file the cancel cut short is not left in the target as if written.
    std::int64_t left = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(target.path()))
        if (e.is_regular_file()) {
            ++left;
            EXPECT_EQ(e.file_size(), 512u) << e.path();
        }
    // Files on disk and files counted have to agree, so a file removed after the cancel must not
    // be counted as done.
    EXPECT_EQ(left, dialog.FilesDone());
}

TEST(ExportResult, OpensTheFolderAtOnceAndAgainFromItsLink) {
    // Records the folders the dialog asks to open, so that the test can count them and look at
    // their paths.
    rectest::RecordingShell shell;
    RecoveryGraph graph{ScanDriverOptions{}};
    qvtest::TempDir target;
    {
        ExportResult dialog(nullptr, &graph);
        dialog.SetTarget(target.path().string());
        // The driver has to exist before DoModal, which does not return until the dialog ends. By
        // the time the driver runs, the dialog has already opened the folder once.
        rectest::ModalDriver driver([&](QWidget*) {
            EXPECT_EQ(shell.folders, std::vector<std::string>{target.path().string()});
            dialog.SendMessage(platform::ui::WM_COMMAND, ExportResult::kLink, 0);
            EXPECT_EQ(shell.folders.size(), 2u);
            EXPECT_TRUE(dialog.isVisible()) << "the link leaves the dialog open";
            // Posted rather than sent: the message waits in the queue, so this function returns
            // before the dialog closes under it.
            dialog.PostMessage(platform::ui::WM_COMMAND, ExportResult::kOk, 0);
        });
        EXPECT_EQ(dialog.DoModal(), platform::ui::IDOK);
        EXPECT_EQ(dialog.TitleText(), LoadLangString("RecoveryCompleted"));
    }
    // Without a target the last export folder is shown; a failure names the
    // lost files and opens nothing by itself.
    shell.folders.clear();
    graph.SetLastRecoveryFolder(target.path().string());
    // No target is set on this dialog, so it has to take the folder from the graph. SetSuccess(0)
    // makes it a failure, which must leave the shell's list empty even though a folder is known.
    ExportResult failed(nullptr, &graph);
    failed.SetSuccess(0);
    failed.SetFailedFiles(3, 10);
    rectest::ModalDriver driver([&](QWidget*) { failed.PostMessage(platform::ui::WM_COMMAND, HomeBaseDialog::kClose, 0); });
    EXPECT_EQ(failed.DoModal(), platform::ui::IDCANCEL);
    EXPECT_EQ(failed.Target(), target.path().string());
    EXPECT_TRUE(shell.folders.empty());
    EXPECT_EQ(failed.TitleText(), "3 of 10 files could not be recovered.");
}

// A folder path longer than the link's room is cut where it is drawn: its
// tip, over the label and the link, shows it whole so the files can be found.
TEST(ExportResult, ALongFolderPathIsShownWholeInTheLinksTip) {
    rectest::RecordingShell shell;
    RecoveryGraph graph{ScanDriverOptions{}};
    const std::string target = "/media/user/Backup drive with a long name/Recovered data 03-07-2026 at 14_05_09/"
                               "Documents and pictures of the holidays";
    ExportResult dialog(nullptr, &graph);
    dialog.SetTarget(target);
    std::string overLink, overLabel, elsewhere, shownTip;
    int linkWidth = 0;
    rectest::ModalDriver driver([&](QWidget*) {
        auto* link = dynamic_cast<UiCtrl::UILinkItem*>(dialog.SkinItem(ExportResult::kLink));
        ASSERT_NE(link, nullptr);
        // Skin items are placed relative to the area below the caption, and ToolTipAt takes the
        // same coordinates.
        const platform::ui::Rect r = link->GetRect();
        linkWidth = r.Width();
        const platform::ui::Rect label = dialog.SkinItem(ExportResult::kLabel)->GetRect();
        overLink = dialog.ToolTipAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        overLabel = dialog.ToolTipAt(label.left + 2, (label.top + label.bottom) / 2);
        // 40 pixels below the link lies outside both the link and the label, where no tip may
        // appear.
        elsewhere = dialog.ToolTipAt(r.left + 2, r.bottom + 40);
        // A real hover over the link.
        const QPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2 + HomeBaseDialog::kCaptionHeight);
        QHelpEvent hover(QEvent::ToolTip, at, dialog.mapToGlobal(at));
        // sendEvent returns only after the dialog has handled the event, so the tip's text can be
        // read at once. It is hidden again so that it does not stay behind after the test.
        QCoreApplication::sendEvent(&dialog, &hover);
        shownTip = QToolTip::text().toStdString();
        QToolTip::hideText();
        dialog.PostMessage(platform::ui::WM_COMMAND, ExportResult::kOk, 0);
    });
    EXPECT_EQ(dialog.DoModal(), platform::ui::IDOK);
    // Measures the width the path would take on one line. The font has to be the one the link
    // draws with, or the comparison with the link's width means nothing.
    const int needed = platform::ui::Canvas::MeasureText(ResourceManager::GetInstance()->GetFont(16, 500, 1), target,
                                                         platform::ui::Rect{0, 0, 0, 0}, platform::ui::DT_CALCRECT)
                           .Width();
    // A check on the test itself: if the path fitted into the link, the tips below would prove
    // nothing about a path that is cut.
    ASSERT_LT(linkWidth, needed) << "the path is cut in the link";
    EXPECT_EQ(overLink, target);
    EXPECT_EQ(overLabel, target);
    EXPECT_EQ(elsewhere, "");
    EXPECT_EQ(shownTip, target);
}

TEST(ExportResult, NamesADeletedFileWhoseClustersOtherFilesNowHold) {
    auto device = Stamped();
    rectest::ScanWithRoots scan(device);
    TreeMaker& tree = scan.NewTree("NTFS");
    tree.Add(tree.root(), File("kept.bin", 1024, {{2, 2}}));
    auto overwritten = File("overwritten.jpg", 2048, {{10, 4}});
    // Three of the file's four clusters count as held by other files. Every sector still reads
    // without error, so this mark alone has to bring the file into the damaged list, while
    // kept.bin stays out of it.
    overwritten->SetHeldClusters(3);  // as the scan that found it marked it
    tree.Add(tree.root(), overwritten);
    qvtest::TempDir target;
    ExportProgress progress(nullptr, &scan.graph);
    progress.SetTarget(target.path().string());
    EXPECT_EQ(progress.ExportThread(), kRecoverDone);
    const auto damaged = progress.DamagedFiles();
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(fs::path(damaged[0].path).filename(), "overwritten.jpg");
}

TEST(ExportResult, NamesEveryFileWrittenWithUnreadableSectorsAndHowMany) {
    // The export hears of each file that is not whole ...
    auto device = Stamped();
    rectest::ScanWithRoots scan(device);
    TreeMaker& tree = scan.NewTree("NTFS");
    tree.Add(tree.root(), File("whole.bin", 1024, {{2, 2}}));
    tree.Add(tree.root(), File("hurt.jpg", 2048, {{10, 4}}));
    tree.Add(tree.root(), File("worse.doc", 2048, {{20, 4}}));
    // Positions are on the device, so kBase is added to the cluster. Unit 111 is the second of the
    // four clusters of hurt.jpg, and units 120 and 121 are the first two of worse.doc, which gives
    // the counts 1 and 2 below.
    device->SetUnreadable(100 + 11, 1);
    device->SetUnreadable(100 + 20, 2);
    qvtest::TempDir target;
    ExportProgress progress(nullptr, &scan.graph);
    progress.SetTarget(target.path().string());
    // Unreadable sectors do not make the recovery fail: the files are still written, and the
    // damaged list says what is wrong with them.
    EXPECT_EQ(progress.ExportThread(), kRecoverDone);
    const auto damaged = progress.DamagedFiles();
    ASSERT_EQ(damaged.size(), 2u);
    EXPECT_EQ(fs::path(damaged[0].path).filename(), "hurt.jpg");
    EXPECT_EQ(damaged[0].unreadableSectors, 1);
    EXPECT_EQ(fs::path(damaged[1].path).filename(), "worse.doc");
    EXPECT_EQ(damaged[1].unreadableSectors, 2);

    // ... which the result dialog names (below).
}

// A file whose place is guessed is weighed by its written bytes: they check
// (whole, among the whole), they fail (damaged, with what the check said),
// or nothing can check them ("not checked", counted apart: never whole, never
// damaged). A file whose records state its place is whole without a check.
// The totals and the lines of the result dialog say the three apart.
TEST(ExportResult, FilesWhosePlaceIsGuessedAreCountedByWhatTheirBytesSay) {
    // The check answers by the size of the bytes written.
    const ContentCheckFn before = RecoveryContentCheck();
    // Stands in for the real check, so the files need no genuine JPEG content: 1024 bytes pass,
    // 2048 fail at byte 700, and any other size gets an empty result, meaning that nothing could
    // check it.
    SetRecoveryContentCheck([](IContentSource& bytes, const StopToken*) -> ContentCheckResult {
        if (bytes.Size() == 1024) return {ContentVerdict::kWhole, "JPEG", -1};
        if (bytes.Size() == 2048) return {ContentVerdict::kBroken, "JPEG", 700};
        return {};
    });
    auto device = Stamped();
    rectest::ScanWithRoots scan(device);
    TreeMaker& tree = scan.NewTree("FAT32");
    const auto guessed = [](std::string name, std::int64_t size, std::vector<DataRun> runs) {
        auto f = File(name, size, std::move(runs));
        f->state = kStateDeleted;
        ClusterDoubt doubt;
        doubt.guessed = true;
        f->SetClusterDoubt(doubt);
        return f;
    };
    // The same size as nocheck.dat, so the check would settle nothing here either. Only the
    // missing guess mark keeps this file out of the files not checked.
    tree.Add(tree.root(), File("exact.bin", 1536, {{2, 3}}));
    tree.Add(tree.root(), guessed("checks.jpg", 1024, {{10, 2}}));
    tree.Add(tree.root(), guessed("fails.jpg", 2048, {{20, 4}}));
    tree.Add(tree.root(), guessed("nocheck.dat", 1536, {{30, 3}}));
    qvtest::TempDir target;
    ExportProgress progress(nullptr, &scan.graph);
    progress.SetTarget(target.path().string());
    EXPECT_EQ(progress.ExportThread(), kRecoverDone);
    SetRecoveryContentCheck(before);
    // All four files are written and counted, the failed one too: a verdict changes how a file is
    // reported, not whether it is kept.
    EXPECT_EQ(progress.FilesDone(), 4);
    const auto damaged = progress.DamagedFiles();
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(fs::path(damaged[0].path).filename(), "fails.jpg");
    EXPECT_TRUE(damaged[0].contentBroken);
    EXPECT_EQ(damaged[0].content.stopsAt, 700);
    const auto notChecked = progress.NotCheckedFiles();
    ASSERT_EQ(notChecked.size(), 1u);
    EXPECT_EQ(fs::path(notChecked[0]).filename(), "nocheck.dat");

    // The result dialog counts and names them apart (below).
}

// The result browser as the recovery tells it of marks that changed.
class MarksBrowser : public IResultBrowser {
public:
    void SetRootCaption(const char*) override {}
    void AddFileNodes(const std::vector<CFileNode*>&, int) override {}
    void AddFileTree(CFileNode*, int) override {}
    void RemoveFileTree(CFileNode*) override {}
    void SetBusy(int) override {}
    void CountFile(CFileNode*) override {}
    void RefreshNode(CFileNode*) override {}
    int AddFileNodesFiltered(const std::vector<CFileNode*>&, std::vector<CFileNode*>&, int) override { return 1; }
    int AddFileTreeWithCallback(CFileNode*, NodeCallback, void*, int) override { return 1; }
    void AddFolderFilter(const char*) override {}
    void FileMarksChanged(CFileNode* node) override { told.push_back(node->GetProperties()->GetName()); }
    std::vector<std::string> told;
};

// What the recovery's checks said of guessed files becomes their marks in the
// list once it has ended: whole or damaged as their bytes said, the browser
// told of each; a file nothing could check, one with a sector that did not
// read and one whose records place it keep their marks.
TEST(ExportProgress, TheRecoverysVerdictsBecomeTheMarksOfTheListedFiles) {
    const ContentCheckFn before = RecoveryContentCheck();
    SetRecoveryContentCheck([](IContentSource& bytes, const StopToken*) -> ContentCheckResult {
        if (bytes.Size() == 1024) return {ContentVerdict::kWhole, "JPEG", -1};
        if (bytes.Size() == 2048) return {ContentVerdict::kBroken, "JPEG", 700};
        // The remaining size, 1536 bytes, belongs to unread.png and exact.bin and passes as whole.
        // If the unreadable sector or the missing guess were ignored, these files would be marked
        // whole, and the checks at the end would notice.
        return {ContentVerdict::kWhole, "PNG", -1};
    });
    auto device = Stamped();
    device->SetUnreadable(100 + 41, 1);
    rectest::ScanWithRoots scan(device);
    MarksBrowser browser;
    scan.graph.SetResultTree(&browser);
    TreeMaker& tree = scan.NewTree("FAT32");
    const auto guessed = [](std::string name, std::int64_t size, std::vector<DataRun> runs) {
        auto f = File(name, size, std::move(runs));
        f->state = kStateDeleted;
        ClusterDoubt doubt;
        doubt.guessed = true;
        f->SetClusterDoubt(doubt);
        return f;
    };
    // The files stay in local variables as well as in the tree, so their marks can be read after
    // the export.
    const auto checks = guessed("checks.jpg", 1024, {{10, 2}});
    const auto fails = guessed("fails.jpg", 2048, {{20, 4}});
    const auto unread = guessed("unread.png", 1536, {{40, 3}});
    const auto exact = File("exact.bin", 1536, {{2, 3}});
    for (const auto& f : {checks, fails, unread, exact}) tree.Add(tree.root(), f);
    qvtest::TempDir target;
    {
        // The whole dialog is run here, and it is closed and destroyed before any mark is looked
        // at.
        ExportProgress progress(nullptr, &scan.graph);
        progress.SetTarget(target.path().string());
        EXPECT_EQ(progress.DoModal(), platform::ui::IDOK);
        EXPECT_EQ(progress.FilesDone(), 4);
    }
    SetRecoveryContentCheck(before);
    // The graph was given a plain pointer to the browser. The browser is declared after the scan
    // and so destroyed before it, and without this line the graph would be left with a dangling
    // pointer.
    scan.graph.SetResultTree(nullptr);
    // Exactly two names: a file that keeps its marks must not be announced, and no file may be
    // announced twice.
    EXPECT_EQ(browser.told, (std::vector<std::string>{"checks.jpg", "fails.jpg"}));
    EXPECT_TRUE(checks->GetClusterDoubt().contentRan);
    EXPECT_EQ(checks->GetClusterDoubt().content.verdict, ContentVerdict::kWhole);
    EXPECT_TRUE(fails->GetClusterDoubt().ContentBroken());
    EXPECT_FALSE(unread->GetClusterDoubt().contentRan) << "a sector of it did not read: its bytes say nothing";
    EXPECT_FALSE(exact->GetClusterDoubt().contentRan);
}

// The result dialog after files came back with unreadable sectors or bytes
// that do not check: a warning, not the tick; the title whole in every
// language; how many came back whole, damaged and not checked; every damaged
// file named in a list that scrolls, between the title and the folder link,
// then the files not checked; counts of one in the singular.
TEST(ExportResult, NamesEveryDamagedFileAndHowManyCameBackWhole) {
    using DF = ExportResult::DamagedFile;
    // `written` counts every file that reached the target, damaged and unchecked ones included.
    // The whole files are what remains: 4 written less 1 damaged and 1 not checked gives "2 of 4
    // whole". A new row has to keep these numbers in step with its texts.
    struct Case {
        const char* name;
        int language;
        const char* file;
        std::vector<DF> damaged;
        std::int64_t written;
        const char* title;
        const char* whole;
        std::vector<std::string> lines;
        // Files whose place is guessed and whose bytes no check settled.
        std::vector<std::string> notChecked = {};
    } cases[] = {
        {"English, two files", 0, "English.dat", {{"hurt.jpg", 1, 0}, {"worse.doc", 2, 512}}, 6,
         "Recovery completed, but 2 files are not whole:", "4 of 6 whole, 2 with unreadable sectors or missing bytes",
         {"hurt.jpg (1 unreadable sector written as zeros)",
          "worse.doc (2 unreadable sectors written as zeros, 512 bytes missing)"}},
        {"English, one file of records and one byte", 0, "English.dat", {{"cut.txt", 0, 0}, {"end.bin", 0, 1}}, 2,
         "Recovery completed, but 2 files are not whole:", "0 of 2 whole, 2 with unreadable sectors or missing bytes",
         {"cut.txt (its records show it is incomplete)", "end.bin (1 byte missing)"}},
        {"English, one damaged file", 0, "English.dat", {{"only.png", 8, 0}}, 300,
         "Recovery completed, but 1 file is not whole:", "299 of 300 whole, 1 with unreadable sectors or missing bytes",
         {"only.png (8 unreadable sectors written as zeros)"}},
        {"German, ten files", 2, "Deutsch.dat",
         {{"a1.jpg", 1, 0}, {"a2.jpg", 1, 0}, {"a3.jpg", 1, 0}, {"a4.jpg", 1, 0}, {"a5.jpg", 1, 0},
          {"a6.jpg", 1, 0}, {"a7.jpg", 1, 0}, {"a8.jpg", 1, 0}, {"a9.jpg", 1, 0}, {"b10.mp4", 20, 4096}},
         300, "Wiederherstellung abgeschlossen, aber 10 Dateien sind unvollständig:",
         "290 von 300 vollständig, 10 mit unlesbaren Sektoren oder fehlenden Bytes",
         {"a1.jpg (1 unlesbarer Sektor als Nullen geschrieben)", "a2.jpg (1 unlesbarer Sektor als Nullen geschrieben)",
          "a3.jpg (1 unlesbarer Sektor als Nullen geschrieben)", "a4.jpg (1 unlesbarer Sektor als Nullen geschrieben)",
          "a5.jpg (1 unlesbarer Sektor als Nullen geschrieben)", "a6.jpg (1 unlesbarer Sektor als Nullen geschrieben)",
          "a7.jpg (1 unlesbarer Sektor als Nullen geschrieben)", "a8.jpg (1 unlesbarer Sektor als Nullen geschrieben)",
          "a9.jpg (1 unlesbarer Sektor als Nullen geschrieben)",
          "b10.mp4 (20 unlesbare Sektoren als Nullen geschrieben, 4096 Bytes fehlen)"}},
        {"Japanese", 1, "Japanese.dat", {{"写真.jpg", 3, 0}}, 5,
         "復元は完了しましたが、1 個のファイルが不完全です:",
         "完全: 4 / 5 個、読み取れないセクターまたは欠落バイトあり: 1 個",
         {"写真.jpg (読み取れないセクター 3 個をゼロで書き込み)"}},
        {"English, bytes that do not check and a file not checked", 0, "English.dat",
         {{"fails.jpg", 0, 0, true, {ContentVerdict::kBroken, "JPEG", 700}}}, 4,
         "Recovery completed, but 1 file is not whole:", "2 of 4 whole, 1 damaged, 1 not checked (no check of their bytes told whether they are whole)",
         {"fails.jpg (its content does not check as a whole JPEG from byte 700)",
          "nocheck.dat (not checked: no check of its bytes told whether it is whole)"},
         {"nocheck.dat"}},
        {"English, only files not checked", 0, "English.dat", {}, 5,
         "Recovery completed, but 2 files are not checked: no check of their bytes told whether they are whole:",
         "3 of 5 whole, 0 damaged, 2 not checked (no check of their bytes told whether they are whole)",
         {"a.dat (not checked: no check of its bytes told whether it is whole)",
          "b.dat (not checked: no check of its bytes told whether it is whole)"}, {"a.dat", "b.dat"}},
        {"German, one of each", 2, "Deutsch.dat", {{"kaputt.png", 0, 0, true, {ContentVerdict::kBroken, "PNG", 33}}}, 3,
         "Wiederherstellung abgeschlossen, aber 1 Datei ist unvollständig:",
         "1 von 3 vollständig, 1 beschädigt, 1 nicht geprüft (keine Prüfung ihrer Bytes hat gezeigt, ob sie vollständig sind)",
         {"kaputt.png (ihr Inhalt besteht die Prüfung als vollständige PNG-Datei ab Byte 33 nicht)",
          "raten.dat (nicht geprüft: keine Prüfung ihrer Bytes hat gezeigt, ob sie vollständig ist)"},
         {"raten.dat"}},
    };
    rectest::RecordingShell shell;
    RecoveryGraph graph{ScanDriverOptions{}};
    qvtest::TempDir target;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResourceManager::GetInstance()->SetLanguage(c.language, c.file);
        ExportResult result(nullptr, &graph);
        result.SetTarget(target.path().string());
        // The lists and the count are set before DoModal, and the texts can already be asked for
        // then, without a window.
        result.SetDamagedFiles(c.damaged);
        result.SetNotCheckedFiles(c.notChecked);
        result.SetWrittenFiles(c.written);
        EXPECT_EQ(result.TitleText(), c.title);
        EXPECT_EQ(result.WholeText(), c.whole);
        EXPECT_EQ(result.DamageLines(), c.lines);
        EXPECT_EQ(result.OutcomePicture(), ExportResult::kPictureDamaged) << "files not checked are not whole either";
        std::vector<std::string> listed;
        QRect list;
        platform::ui::Rect label, ok, picture;
        int clientHeight = 0;
        bool scrolls = false;
        // Positions and rows are copied out while the dialog is open and compared after it has
        // closed, so a failed comparison cannot leave it waiting.
        rectest::ModalDriver driver([&](QWidget*) {
            ASSERT_NE(result.DamageList(), nullptr);
            for (int row = 0; row < result.DamageList()->count(); ++row)
                listed.push_back(result.DamageList()->item(row)->text().toStdString());
            list = result.DamageList()->geometry();
            // A scroll bar has a maximum above zero only when the rows do not fit. Of the rows
            // above, only the German one with ten files must scroll; the others have one or two
            // lines.
            scrolls = result.DamageList()->verticalScrollBar()->maximum() > 0;
            label = result.SkinItem(ExportResult::kLabel)->GetRect();
            ok = result.SkinItem(ExportResult::kOk)->GetRect();
            picture = result.SkinItem(ExportResult::kPicture)->GetRect();
            clientHeight = result.ClientRect().bottom;
            result.PostMessage(platform::ui::WM_COMMAND, ExportResult::kOk, 0);
        });
        EXPECT_EQ(result.DoModal(), platform::ui::IDOK);
        EXPECT_EQ(listed, c.lines) << "every damaged file is named";
        EXPECT_EQ(scrolls, c.lines.size() > 6u) << "more than six rows scroll";
        // The title is whole: wrapped at its width, it ends above the list.
        const platform::ui::Rect titleNeeds = platform::ui::Canvas::MeasureText(
            ResourceManager::GetInstance()->GetFont(17, 600, 0), c.title, platform::ui::Rect{68, 68, 465, 68},
            platform::ui::DT_CALCRECT | platform::ui::DT_WORDBREAK);
        // The list is a child widget placed within the whole window, while the text and the skin
        // items count from below the caption. The caption's height is added or taken away to
        // compare them.
        EXPECT_LE(titleNeeds.bottom + HomeBaseDialog::kCaptionHeight, list.top());
        EXPECT_LE(list.bottom() - HomeBaseDialog::kCaptionHeight, label.top) << "the folder link follows the list";
        EXPECT_LE(label.bottom, ok.top);
        EXPECT_LE(ok.bottom, clientHeight) << "the button stays inside the grown dialog";
        EXPECT_GT(picture.Width(), 0);
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    // A recovery with every file whole keeps its tick and no list.
    ExportResult clean(nullptr, &graph);
    clean.SetWrittenFiles(3);
    EXPECT_EQ(clean.TitleText(), LoadLangString("RecoveryCompleted"));
    EXPECT_TRUE(clean.WholeText().empty());
    EXPECT_TRUE(clean.DamageLines().empty());
    EXPECT_EQ(clean.OutcomePicture(), ExportResult::kPictureWhole);
    ExportResult failed(nullptr, &graph);
    failed.SetSuccess(0);
    failed.SetDamagedFiles({{"x", 1, 0}});
    // A failure outranks damage: with a damaged file set as well, the picture is still the one for
    // a failed recovery.
    EXPECT_EQ(failed.OutcomePicture(), ExportResult::kPictureFailed);
}

// A recovery cut short says how many files it wrote, how many not, and where
// the written ones are, in every language: the title wraps inside the box,
// never cut at its edge, and the folder line and the button follow it.
TEST(ExportResult, ACancelledOrFailedRecoveryIsSaidWholeInEveryLanguage) {
    // The position in this list is also the language index given to SetLanguage, so the order
    // matters.
    const char* files[] = {"English.dat", "Japanese.dat", "Deutsch.dat", "French.dat", "Spanish.dat",
                           "Portuguesa(Br).dat"};
    // The long count 20040 puts the title's width to the test, and 19 of 20 leaves a single file,
    // where the wording may change. Only the cancelled rows name files that were not written.
    struct Case {
        const char* name;
        bool cancelled;
        std::int64_t written, total;
        std::vector<std::string> notWritten;
    } cases[] = {
        {"cancelled mid-way", true, 7, 20040, {"Data/a.jpg", "Data/b.jpg"}},
        {"cancelled, one left", true, 19, 20, {"Data/last.jpg"}},
        {"a full target", false, 7, 20040, {}},
    };
    rectest::RecordingShell shell;
    RecoveryGraph graph{ScanDriverOptions{}};
    qvtest::TempDir target;
    const std::string folder = (target.path() / "Recovered data 12-16-2026 at 04_10_00").string();
    for (int language = 0; language < 6; ++language) {
        ResourceManager::GetInstance()->SetLanguage(language, files[language]);
        for (const Case& c : cases) {
            ExportResult result(nullptr, &graph);
            result.SetTarget(folder);
            result.SetSuccess(0);
            // The files not written are derived from the other two counts: 20040 - 7 = 20033.
            result.SetFailedFiles(c.total - c.written, c.total);
            result.SetWrittenFiles(c.written);
            result.SetNotWrittenFiles(c.notWritten);
            result.SetCancelled(c.cancelled);
            const std::string title = result.TitleText();
            SCOPED_TRACE(std::string(files[language]) + ", " + c.name + ": " + title);
            const std::string counts[] = {std::to_string(c.written), std::to_string(c.total),
                                          std::to_string(c.total - c.written)};
            for (const std::string& count : counts) {
                // Compares addresses, not values, to recognise the first entry, the number
                // written. The loop therefore has to go over the array by reference; a copy would
                // never match, and the failure row would wrongly be asked for that number.
                if (!c.cancelled && &count == &counts[0]) continue;  // a failure counts what was lost
                EXPECT_NE(title.find(count), std::string::npos) << count;
            }
            platform::ui::Rect titleRect, label, link, ok;
            int clientWidth = 0, clientHeight = 0;
            bool folderShown = false;
            rectest::ModalDriver driver([&](QWidget*) {
                titleRect = result.TitleRect();
                label = result.SkinItem(ExportResult::kLabel)->GetRect();
                link = result.SkinItem(ExportResult::kLink)->GetRect();
                ok = result.SkinItem(ExportResult::kOk)->GetRect();
                folderShown = result.SkinItem(ExportResult::kLabel)->IsVisible() &&
                              result.SkinItem(ExportResult::kLink)->IsVisible();
                clientWidth = result.ClientRect().right;
                clientHeight = result.ClientRect().bottom;
                result.PostMessage(platform::ui::WM_COMMAND, ExportResult::kOk, 0);
            });
            EXPECT_EQ(result.DoModal(), platform::ui::IDOK);
            const QFont font = ResourceManager::GetInstance()->GetFont(17, 600, 0);
            // The title is measured again at the width the dialog gave it, starting with no
            // height. If the wrapped text needs more room than TitleRect has, a line would be cut
            // when drawn.
            const platform::ui::Rect needs = platform::ui::Canvas::MeasureText(
                font, title, platform::ui::Rect{titleRect.left, titleRect.top, titleRect.right, titleRect.top},
                platform::ui::DT_CALCRECT | platform::ui::DT_WORDBREAK);
            EXPECT_LE(needs.bottom, titleRect.bottom) << "the title's lines all have room";
            EXPECT_LE(needs.right, titleRect.right);
            EXPECT_LE(titleRect.right, clientWidth);
            // The folder line must be there even though SetSuccess(0) was called, because some
            // files were written before the recovery stopped.
            EXPECT_TRUE(folderShown) << "the files written are somewhere";
            EXPECT_LE(titleRect.bottom, label.top);
            EXPECT_EQ(label.top, link.top);
            EXPECT_LE(label.bottom, ok.top);
            EXPECT_LE(ok.bottom, clientHeight);
        }
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

// The result closes by the keyboard as by its buttons: Return is OK,
// Escape the caption's close.
TEST(ExportResult, ReturnPressesOkAndEscapeCloses) {
    struct Case {
        Qt::Key key;
        int result;
    } cases[] = {{Qt::Key_Return, platform::ui::IDOK}, {Qt::Key_Escape, platform::ui::IDCANCEL}};
    rectest::RecordingShell shell;
    RecoveryGraph graph{ScanDriverOptions{}};
    qvtest::TempDir target;
    for (const Case& c : cases) {
        ExportResult result(nullptr, &graph);
        result.SetTarget(target.path().string());
        bool stillOpen = false;
        rectest::ModalDriver driver([&](QWidget* w) { qvtest::PressKey(w, c.key); });
        // Keeps an ignored key from hanging the test: after three seconds the dialog is ended with
        // -1, which matches neither expected result. The dialog is the timer's context object, so
        // a timer still waiting when the dialog is destroyed never fires.
        QTimer::singleShot(3000, &result, [&] {
            stillOpen = true;
            result.EndDialog(-1);
        });
        EXPECT_EQ(result.DoModal(), c.result) << c.key;
        EXPECT_FALSE(stillOpen);
    }
}

// Files that could not be written at all, one or many, in the language's words.
TEST(ExportResult, SaysHowManyFilesCouldNotBeRecoveredInTheSingularForOne) {
    // The number of failed files, not the total, decides between singular and plural: 1 of 10
    // takes "konnte" in German and 4 of 10 takes "konnten", though the total is 10 in both.
    struct Case {
        int language;
        const char* file;
        std::int64_t failed, total;
        const char* said;
    } cases[] = {
        {0, "English.dat", 1, 10, "1 of 10 files could not be recovered."},
        {2, "Deutsch.dat", 1, 10, "1 von 10 Dateien konnte nicht wiederhergestellt werden."},
        {2, "Deutsch.dat", 4, 10, "4 von 10 Dateien konnten nicht wiederhergestellt werden."},
        {3, "French.dat", 1, 10, "1 fichier sur 10 n'a pas pu être récupéré."},
        {3, "French.dat", 3, 10, "3 fichiers sur 10 n'ont pas pu être récupérés."},
        {4, "Spanish.dat", 1, 10, "No se pudo recuperar 1 de 10 archivos."},
    };
    RecoveryGraph graph{ScanDriverOptions{}};
    for (const Case& c : cases) {
        ResourceManager::GetInstance()->SetLanguage(c.language, c.file);
        ExportResult failed(nullptr, &graph);
        // Marks the recovery as failed, so that the title speaks of the lost files. The title is
        // read without opening the dialog.
        failed.SetSuccess(0);
        failed.SetFailedFiles(c.failed, c.total);
        EXPECT_EQ(failed.TitleText(), c.said);
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

}  // namespace
