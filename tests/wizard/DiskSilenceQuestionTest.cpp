// A disk that stops answering during a deep scan or a recovery, and is still
// silent once it was asked again after every pause: the window asks, in its
// own message box, whether to try again or stop, and the thread whose read
// met the silence waits for the answer without reading. Try again (Return,
// the default) once the disk answers again: the scan or recovery goes on
// where it was and ends with every file. Stop (the button, or Escape): the
// scan ends as its stop button ends it, with what was found listed; the
// recovery gives the disk up, keeps what the file under way read and names
// the files not written. Both say the disk stopped answering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "app/ResourceManager.h"
#include "app/skin/QMTMessageBox.h"
#include "app/skin/UiBtnWithoutWnd.h"
#include "platform/ui/Canvas.h"
#include "carving/RegisterFileSystems.h"
#include "platform/ui/PumpingWait.h"
#include "storage/CDiskDevice.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/storage/FakeDisk.h"
#include "tests/support/KeyPress.h"
#include "tests/support/TempDir.h"
#include "tests/wizard/FakeDiskPage.h"
#include "tests/wizard/PhotoBytes.h"
#include "tests/wizard/RecoveryTestSupport.h"
#include "tests/wizard/ResultsPageScan.h"
#include "tests/wizard/ShotOver.h"
#include "wizard/recovery/ExportProgress.h"
#include "wizard/recovery/ExportResult.h"
#include "wizard/recovery/RecoveryFlow.h"
#include "wizard/recovery/SelExportPathDlg.h"
#include "wizard/results/RecoveryGraphWnd.h"
#include "wizard/results/UnreadableAreaText.h"

namespace fs = std::filesystem;
using platform::ui::IDOK;
using platform::ui::WM_COMMAND;

namespace {

enum class Answer { kTryAgainOnceBack, kStopButton, kEscape };

struct Case {
    const char* name;
    Answer answer;
};
const Case kCases[] = {
    {"try again (Return) once the disk answers again", Answer::kTryAgainOnceBack},
    {"stop", Answer::kStopButton},
    {"Escape", Answer::kEscape},
};

// What the test saw of the question about the silent disk.
struct Seen {
    int asked = 0;
    bool workerHeld = false;
    std::size_t readsWhileOpen = 0;
    std::vector<std::string> otherBoxes;  // the texts of the other message boxes
};

// Answers the question in `box` as `answer` says, once it has watched the
// disk for a while: nothing may read it while the question is open. For
// try again, the disk answers again first (the read that failed and made it
// silent reads too).
void AnswerQuestion(QMTMessageBox& box, Answer answer, storage_test::FakeDiskState& disk, bool workerHeld, Seen& seen) {
    ++seen.asked;
    seen.workerHeld = workerHeld;
    const std::size_t reads = disk.reads.size();
    platform::ui::WaitWhilePumping([] { return false; }, 300);
    seen.readsWhileOpen += disk.reads.size() - reads;
    switch (answer) {
        case Answer::kTryAgainOnceBack:
            disk.deadError = 0;
            disk.badSectors.clear();
            disk.onFailedRead = nullptr;
            qvtest::PressKey(&box, Qt::Key_Return);
            break;
        case Answer::kStopButton: box.PostMessage(WM_COMMAND, QMTMessageBox::kSecondButton, 0); break;
        case Answer::kEscape: qvtest::PressKey(&box, Qt::Key_Escape); break;
    }
}

// A disk of `sectors` whose sector `dies` fails, and every read after it:
// the disk stops answering there.
std::shared_ptr<storage_test::FakeDiskState> DyingDisk(std::int64_t sectors, std::int64_t dies,
                                                       std::shared_ptr<const std::vector<std::uint8_t>> image = {}) {
    auto state = std::make_shared<storage_test::FakeDiskState>();
    state->sizeBytes = static_cast<std::uint64_t>(sectors) * 512;
    state->image = std::move(image);
    if (dies >= 0) {
        state->badSectors.insert(dies);
        state->onFailedRead = [&state = *state] { state.deadError = EIO; };
    }
    return state;
}

platform::RefPtr<rectest::FakeFile> File(const std::string& name, std::int64_t sectors, std::int64_t first) {
    auto f = rectest::FakeFile::Make(name, sectors * 512);
    f->runs = {{first, sectors}};
    return f;
}

std::vector<std::uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DiskSilenceQuestion, ARecoveryGoesOnOrEndsAsTheUserAnswers) {
    ASSERT_FALSE(LoadLangString("DiskSilentRecovery").empty()) << "the language files beside the tests";
    // The second file's read meets the sector where the disk dies: deep
    // into a long file, or just past the first sectors of a short one (its
    // read answered short, then failed a few times: the file's read ends
    // before the disk is asked whether it still answers).
    struct Written {
        const char* name;
        std::int64_t first, sectors;
    };
    struct Layout {
        std::int64_t secondSectors, dies;
    };
    const Layout kLayouts[] = {{4096, 5000 + 3000}, {18, 5000 + 3}};
    for (const Layout& layout : kLayouts) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE("the disk dies " + std::to_string(layout.dies - 5000) + " sectors into the second file");
            const Written files[] = {
                {"one", 1000, 20}, {"two", 5000, layout.secondSectors}, {"three", 90000, 20}, {"four", 91000, 20}};
            const auto state = DyingDisk(200000, layout.dies);
            storage_test::FakeDiskProvider provider(state);
            rectest::ScanWithRoots scan(std::make_shared<CDiskDevice>(0, &provider));
            rectest::TreeMaker& data = scan.NewTree("Data", 0);
            for (const Written& w : files) data.Add(data.root(), File(w.name, w.sectors, w.first));
            qvtest::TempDir target;
            rectest::RecordingShell shell;
            UiCtrl::RecoveryFlowHost host;
            host.graph = &scan.graph;
            host.checks.onScannedDevice = [](const std::string&) { return false; };
            Seen seen;
            std::string title, reason;
            std::vector<std::string> lines;
            rectest::ModalDriver driver([&](QWidget* w) {
                if (auto* box = dynamic_cast<QMTMessageBox*>(w)) {
                    if (box->Message() != LoadLangString("DiskSilentRecovery")) {
                        seen.otherBoxes.push_back(box->Message());
                        box->PostMessage(WM_COMMAND, QMTMessageBox::kFirstButton, 0);
                        return;
                    }
                    // The question is asked over the recovery's dialog.
                    const auto* progress = dynamic_cast<const ExportProgress*>(box->parentWidget());
                    EXPECT_NE(progress, nullptr);
                    AnswerQuestion(*box, c.answer, *state,
                                   progress != nullptr && progress->Paused() && progress->AskingAboutDisk(), seen);
                } else if (auto* result = dynamic_cast<ExportResult*>(w)) {
                    title = result->TitleText();
                    reason = result->ReasonText();
                    lines = result->DamageLines();
                }
                rectest::PickAndConfirm(target.path().string())(w);
            });
            UiCtrl::RecoveryFlow flow(host);
            const int outcome = flow.OnRecovery(nullptr);
            EXPECT_EQ(seen.asked, 1);
            EXPECT_TRUE(seen.workerHeld) << "the writer waits for the answer";
            EXPECT_EQ(seen.readsWhileOpen, 0u) << "nothing reads the disk while the question is open";
            EXPECT_TRUE(seen.otherBoxes.empty()) << seen.otherBoxes.front();
            std::map<std::string, fs::path> written;
            for (const std::string& file : writer_test::FilesBelow(target.path()))
                written[fs::path(file).filename().string()] = target.path() / file;
            if (c.answer == Answer::kTryAgainOnceBack) {
                EXPECT_EQ(outcome, IDOK);
                EXPECT_EQ(title, LoadLangString("RecoveryCompleted"));
                EXPECT_TRUE(lines.empty());
                // Every file whole, the one whose read met the silence too.
                ASSERT_EQ(written.size(), std::size(files));
                for (const Written& w : files) {
                    const std::vector<std::uint8_t> bytes = FileBytes(written[w.name]);
                    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(w.sectors * 512)) << w.name;
                    EXPECT_TRUE(storage_test::HoldsUnits(bytes.data(), w.first, w.sectors)) << w.name;
                }
            } else {
                // As for a disk that stopped answering: the first file whole, the
                // second kept with what read (a cancel would drop those bytes,
                // read from a disk that may never answer again), the rest named
                // as not written.
                EXPECT_EQ(outcome, UiCtrl::kRecoveryNotSuccessful);
                EXPECT_EQ(title, "2 of 4 files could not be recovered.");
                EXPECT_EQ(reason, LoadLangString("RecoveryDiskStopped"));
                ASSERT_EQ(lines.size(), 3u);
                EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
                          (std::vector<std::string>{"Data/three (not written)", "Data/four (not written)"}));
                ASSERT_EQ(written.size(), 2u);
                EXPECT_EQ(written.count("three") + written.count("four"), 0u);
                const std::vector<std::uint8_t> two = FileBytes(written["two"]);
                ASSERT_EQ(two.size(), static_cast<std::size_t>(files[1].sectors * 512));
                EXPECT_TRUE(storage_test::HoldsUnits(two.data(), files[1].first, layout.dies - files[1].first))
                    << "what read before the silence";
            }
        }
    }
}

constexpr std::int64_t kDiskSectors = 16384;  // 8 MiB
constexpr std::int64_t kPhotoSpacing = 1024;  // a photo every 512 KiB
constexpr int kPhotos = 14;

// A disk without partitions holding kPhotos photos, one every kPhotoSpacing
// sectors from sector kPhotoSpacing on.
std::shared_ptr<const std::vector<std::uint8_t>> PhotoDisk() {
    static const auto image = [] {
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(kDiskSectors * 512, 0);
        for (int i = 0; i < kPhotos; ++i) {
            const std::vector<std::uint8_t> photo = wiztest::Photo(160 + 3 + i * 7, 120, 3 + i * 7);
            EXPECT_LT(photo.size(), static_cast<std::size_t>(kPhotoSpacing * 512));
            std::copy(photo.begin(), photo.end(), bytes->begin() + (i + 1) * kPhotoSpacing * 512);
        }
        return std::shared_ptr<const std::vector<std::uint8_t>>(bytes);
    }();
    return image;
}

struct ScanSeen {
    int found = 0;
    std::string note;
    std::string state;  // the strip's state once the scan ended
};

// A deep scan of the disks of `states` from the results page, each a target
// scanned in turn, every message box a real one that `act` answers.
ScanSeen DeepScan(const std::vector<std::shared_ptr<storage_test::FakeDiskState>>& states,
                  const std::function<void(QWidget*, UiCtrl::RecoveryGraphWnd&)>& act) {
    wiztest::FakeDiskPage window(states);
    auto& page = window.page;
    RecoveryGraph& graph = window.graph;
    rectest::ModalDriver driver([&](QWidget* w) { act(w, *page); });
    ScanSeen seen;
    EXPECT_EQ(page->StartScan(kModeDeepScan), 0);
    EXPECT_TRUE(wiztest::WaitPageScanEnd(*page, graph, 60000));
    seen.found = graph.GetFoundFiles();
    seen.note = page->DamageNote();
    seen.state = page->Strip().StateKey();
    page.reset();
    return seen;
}

TEST(DiskSilenceQuestion, ADeepScanGoesOnOrEndsAsTheUserAnswers) {
    ASSERT_FALSE(LoadLangString("DiskSilentScan").empty()) << "the language files beside the tests";
    RegisterFileSystems();
    const ScanSeen whole = DeepScan({DyingDisk(kDiskSectors, -1, PhotoDisk())}, [](QWidget* w, auto&) {
        ADD_FAILURE() << "no box on a disk that reads whole";
        if (auto* box = dynamic_cast<QMTMessageBox*>(w)) box->PostMessage(WM_COMMAND, QMTMessageBox::kFirstButton, 0);
    });
    ASSERT_EQ(whole.found, kPhotos);
    ASSERT_EQ(whole.note, "");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // It dies inside the ninth photo; a second disk, whole, is scanned
        // after it.
        const auto state = DyingDisk(kDiskSectors, 9 * kPhotoSpacing + 3, PhotoDisk());
        const auto second = DyingDisk(kDiskSectors, -1, PhotoDisk());
        std::size_t secondReadsAsked = 0;
        Seen seen;
        const ScanSeen scanned = DeepScan({state, second}, [&](QWidget* w, UiCtrl::RecoveryGraphWnd& page) {
            auto* box = dynamic_cast<QMTMessageBox*>(w);
            if (box == nullptr) return;
            // With QV_SCREENSHOT_DIR set: the question over the scan, and
            // the page that a Stop left.
            QWidget* window = page.parentWidget();
            if (box->Message() != LoadLangString("DiskSilentScan")) {
                if (c.answer == Answer::kStopButton)
                    wiztest::SaveShotOver(*window, {box}, "results-page-after-stop-in-the-silent-disk-question.png");
                seen.otherBoxes.push_back(box->Message());
                box->PostMessage(WM_COMMAND, QMTMessageBox::kFirstButton, 0);
                return;
            }
            if (c.answer == Answer::kStopButton)
                wiztest::SaveShotOver(*window, {box}, "silent-disk-question-over-a-scan-page.png");
            secondReadsAsked = second->reads.size();
            AnswerQuestion(*box, c.answer, *state, page.Strip().AskingAboutDisk() && page.Strip().IsRunning(), seen);
        });
        EXPECT_EQ(seen.asked, 1);
        EXPECT_TRUE(seen.workerHeld) << "the scan's reader waits for the answer";
        EXPECT_EQ(seen.readsWhileOpen, 0u) << "nothing reads the disk while the question is open";
        if (c.answer == Answer::kTryAgainOnceBack) {
            EXPECT_EQ(scanned.found, 2 * kPhotos) << "every photo, those after the outage and the second disk's too";
            EXPECT_EQ(scanned.note, "");
            EXPECT_EQ(scanned.state, "ScanCompleted");
            EXPECT_TRUE(seen.otherBoxes.empty()) << seen.otherBoxes.front();
        } else {
            // The photos of the first 4 MiB, read whole before it died, are
            // listed; the page says the disk stopped answering, in its note
            // and its box.
            EXPECT_GE(scanned.found, 7);
            EXPECT_LT(scanned.found, kPhotos);
            // Stop ends the scan as the stop button does: nothing more is
            // read, of this disk or of the target after it.
            EXPECT_EQ(second->reads.size(), secondReadsAsked) << "reads of the second disk after the answer";
            // The strip says the disk stopped answering, never that the scan
            // is complete.
            EXPECT_EQ(scanned.state, "ScanStoppedDiskSilent");
            EXPECT_NE(scanned.note.find(LoadLangString("DiskStoppedAnswering")), std::string::npos) << scanned.note;
            EXPECT_EQ(seen.otherBoxes, std::vector<std::string>{scanned.note});
        }
    }
}

// A disk that dies is unplugged and, in one case, another disk (of another
// length) takes its path before it is opened there again: that one is never
// read, and the window says so beside the disk's silence, in the page's note
// and box after a deep scan and under the title of a recovery's result. A
// disk that is merely silent says nothing of another disk.
TEST(DiskSilenceQuestion, AnotherDiskAtTheSilentDisksPathIsNamedAfterTheScanAndTheRecovery) {
    const std::string other = LoadLangString("OtherDiskAtPath");
    ASSERT_FALSE(other.empty()) << "the language files beside the tests";
    RegisterFileSystems();
    struct Replacement {
        const char* name;
        bool anotherDisk;
    };
    const Replacement kReplacements[] = {{"the disk, silent at its path", false}, {"another disk at its path", true}};
    const auto dying = [](std::int64_t sectors, std::int64_t dies, bool anotherDisk,
                          std::shared_ptr<const std::vector<std::uint8_t>> image = {}) {
        auto state = DyingDisk(sectors, dies, std::move(image));
        if (anotherDisk)
            state->onFailedRead = [&s = *state] {
                s.deadError = EIO;
                s.reportedBytes = s.sizeBytes + 8 * 512;
            };
        return state;
    };
    for (const Replacement& r : kReplacements) {
        SCOPED_TRACE(r.name);
        // A deep scan, stopped in the question.
        const auto state = dying(kDiskSectors, 9 * kPhotoSpacing + 3, r.anotherDisk, PhotoDisk());
        Seen seen;
        const ScanSeen scanned = DeepScan({state}, [&](QWidget* w, UiCtrl::RecoveryGraphWnd&) {
            auto* box = dynamic_cast<QMTMessageBox*>(w);
            if (box == nullptr) return;
            if (box->Message() != LoadLangString("DiskSilentScan")) {
                seen.otherBoxes.push_back(box->Message());
                box->PostMessage(WM_COMMAND, QMTMessageBox::kFirstButton, 0);
                return;
            }
            ++seen.asked;
            box->PostMessage(WM_COMMAND, QMTMessageBox::kSecondButton, 0);
        });
        EXPECT_EQ(seen.asked, 1);
        EXPECT_GE(scanned.found, 7) << "the photos read before it died";
        EXPECT_NE(scanned.note.find(LoadLangString("DiskStoppedAnswering")), std::string::npos) << scanned.note;
        EXPECT_EQ(scanned.note.find(other) != std::string::npos, r.anotherDisk) << scanned.note;
        EXPECT_EQ(seen.otherBoxes, std::vector<std::string>{scanned.note}) << "the box says what the note says";

        // A recovery whose second file meets the death, stopped in the question.
        const auto recovered = dying(200000, 5000 + 3000, r.anotherDisk);
        storage_test::FakeDiskProvider provider(recovered);
        rectest::ScanWithRoots scan(std::make_shared<CDiskDevice>(0, &provider));
        rectest::TreeMaker& data = scan.NewTree("Data", 0);
        data.Add(data.root(), File("one", 20, 1000));
        data.Add(data.root(), File("two", 4096, 5000));
        data.Add(data.root(), File("three", 20, 90000));
        qvtest::TempDir target;
        rectest::RecordingShell shell;
        UiCtrl::RecoveryFlowHost host;
        host.graph = &scan.graph;
        host.checks.onScannedDevice = [](const std::string&) { return false; };
        int asked = 0;
        std::string reason;
        rectest::ModalDriver driver([&](QWidget* w) {
            if (auto* box = dynamic_cast<QMTMessageBox*>(w); box != nullptr && box->Message() == LoadLangString("DiskSilentRecovery")) {
                ++asked;
                box->PostMessage(WM_COMMAND, QMTMessageBox::kSecondButton, 0);
                return;
            }
            if (auto* result = dynamic_cast<ExportResult*>(w)) reason = result->ReasonText();
            rectest::PickAndConfirm(target.path().string())(w);
        });
        UiCtrl::RecoveryFlow flow(host);
        EXPECT_EQ(flow.OnRecovery(nullptr), UiCtrl::kRecoveryNotSuccessful);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(reason, r.anotherDisk ? LoadLangString("RecoveryDiskStopped") + " " + other
                                        : LoadLangString("RecoveryDiskStopped"));
    }
}

// The question in every language: the text of the scan and of the recovery,
// "Try again" and "Stop" each whole on its button, the buttons side by side
// at the skin's right edge; Return answers try again, Escape stop.
TEST(DiskSilenceQuestion, EveryLanguageShowsTheQuestionWithBothButtonsWhole) {
    const QFont font = ResourceManager::GetInstance()->GetFont(16, 500, 0);
    for (const wiztest::LanguageFile& language : wiztest::kLanguageFiles) {
        SCOPED_TRACE(language.file);
        ResourceManager::GetInstance()->SetLanguage(language.index, language.file);
        for (const char* key : {"DiskSilentScan", "DiskSilentRecovery", "DiskHeldScan", "DiskHeldRecovery"}) {
            for (const Qt::Key press : {Qt::Key_Return, Qt::Key_Escape}) {
                const std::string text = LoadLangString(key);
                ASSERT_FALSE(text.empty()) << key;
                ASSERT_FALSE(LoadLangString("TryAgain").empty());
                QMTMessageBox box;
                box.SetMessage(text.c_str(), nullptr, QMTMessageBox::kTryAgainOrStop | platform::ui::MB_ICONQUESTION);
                std::vector<std::pair<std::string, platform::ui::Rect>> buttons;
                rectest::ModalDriver driver([&](QWidget* w) {
                    if (w != &box) return;
                    for (const int id : {QMTMessageBox::kFirstButton, QMTMessageBox::kSecondButton}) {
                        auto* button = dynamic_cast<UiCtrl::UiBtnWithoutWnd*>(box.SkinItem(id));
                        ASSERT_NE(button, nullptr);
                        EXPECT_TRUE(button->IsVisible());
                        buttons.emplace_back(button->Text(), button->GetRect());
                    }
                    qvtest::PressKey(&box, press);
                });
                const int answer = box.DoModal();
                EXPECT_EQ(answer, press == Qt::Key_Return ? IDOK : platform::ui::IDCANCEL);
                ASSERT_EQ(buttons.size(), 2u);
                EXPECT_EQ(buttons[0].first, LoadLangString("TryAgain"));
                EXPECT_EQ(buttons[1].first, LoadLangString("Stop"));
                for (const auto& [caption, rect] : buttons) {
                    const int needed = platform::ui::Canvas::MeasureText(font, caption, platform::ui::Rect{0, 0, 0, 0},
                                                                         platform::ui::DT_CALCRECT | platform::ui::DT_SINGLELINE)
                                           .Width();
                    EXPECT_GE(rect.Width(), needed + 8) << caption;
                    EXPECT_GE(rect.left, 0) << caption;
                }
                EXPECT_LE(buttons[0].second.right, buttons[1].second.left) << "side by side";
            }
        }
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

}  // namespace
