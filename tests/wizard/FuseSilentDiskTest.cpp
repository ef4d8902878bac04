// A FAT32 disk image with deleted files, served through FUSE
// (tests/support/FuseImage.h), that stops answering under the window: during
// a deep scan (at its first read, or past 20 % of the disk), a quick scan, or
// a recovery, all run from the results page. The kernel's own read path, not
// a device double: the reader hangs in the system call. Its reads hang (the
// window's thread goes on handling events and painting the window
// meanwhile), then either fail as the kernel gives them up, or are held on
// past the disk's read deadline, the disk taken for one that does not
// answer; either way the "try again or stop" question comes (while the read
// is still held, in the second). Try again once the disk answers: the scan ends with every
// file a scan without the outage finds, the recovery writes every deleted file
// byte for byte. Stop: every file found before the question is listed and the
// page says the disk stopped answering, never that the scan is complete.
//
// By hand, with QV_FUSE_HANG_SECONDS=60: the disk hangs for that long and
// then answers again (no failing reads), with the program's own pauses; with
// QV_FUSE_SILENCE=fail as well, its reads fail at once for that long instead
// (a disk the kernel gives up on at once, as after a reset). Each case prints
// a "fuse-run" line with when the question came after the outage began and
// the longest the window's thread went without handling an event. The goal
// then: the question within 35 s, never more than 1 s without an event
// handled, Try again (once the disk answers) ending with every file:
//   QV_FUSE_HANG_SECONDS=60 wizard_tests --gtest_filter='*FuseSilentDisk*/DeepScanMidwayTryAgain'
#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "app/ResourceManager.h"
#include "app/enum/EnumCollectPartition.h"
#include "app/skin/QMTMessageBox.h"
#include "carving/RegisterFileSystems.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "platform/os/BlockDeviceCatalogue.h"
#include "platform/ui/PumpingWait.h"
#include "storage/CDiskDevice.h"
#include "tests/storage/ScopedDiskTimes.h"
#include "tests/support/FuseImage.h"
#include "tests/support/KeyPress.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/wizard/EndToEndVolumes.h"
#include "tests/wizard/RecoveryTestSupport.h"
#include "tests/wizard/ResultsPageScan.h"
#include "tests/wizard/ShotOver.h"
#include "wizard/recovery/ExportProgress.h"
#include "wizard/recovery/ExportResult.h"
#include "wizard/recovery/RecoveryFlow.h"
#include "wizard/recovery/RecoveryHooks.h"
#include "wizard/results/RecoveryGraphWnd.h"

namespace {

namespace fs = std::filesystem;
using qvtest::FuseImage;
using Clock = std::chrono::steady_clock;
using platform::ui::WM_COMMAND;
using std::chrono::milliseconds;
using storage_test::ScopedAskAgainPauses;

enum class Road { kDeepScanStart, kDeepScanMiddle, kQuickScan, kRecovery };
enum class Answer { kTryAgain, kStop };
// In the ordinary runs: the held reads fail (the kernel gives them up) well
// before the disk's read deadline, or are held past it, until the disk
// answers again.
enum class Held { kUntilTheKernelGivesUp, kPastTheDeadline };

struct Case {
    const char* name;
    Road road;
    Answer answer;
    Held held = Held::kUntilTheKernelGivesUp;
};
const Case kCases[] = {
    {"DeepScanAtItsStartTryAgain", Road::kDeepScanStart, Answer::kTryAgain},
    {"DeepScanMidwayTryAgain", Road::kDeepScanMiddle, Answer::kTryAgain},
    {"DeepScanMidwayStop", Road::kDeepScanMiddle, Answer::kStop},
    {"QuickScanTryAgain", Road::kQuickScan, Answer::kTryAgain},
    {"QuickScanStop", Road::kQuickScan, Answer::kStop},
    {"RecoveryTryAgain", Road::kRecovery, Answer::kTryAgain},
    {"HeldPastTheDeadlineDeepScanAtItsStartTryAgain", Road::kDeepScanStart, Answer::kTryAgain, Held::kPastTheDeadline},
    {"HeldPastTheDeadlineDeepScanMidwayTryAgain", Road::kDeepScanMiddle, Answer::kTryAgain, Held::kPastTheDeadline},
    {"HeldPastTheDeadlineDeepScanMidwayStop", Road::kDeepScanMiddle, Answer::kStop, Held::kPastTheDeadline},
    {"HeldPastTheDeadlineQuickScanTryAgain", Road::kQuickScan, Answer::kTryAgain, Held::kPastTheDeadline},
    {"HeldPastTheDeadlineQuickScanStop", Road::kQuickScan, Answer::kStop, Held::kPastTheDeadline},
    {"HeldPastTheDeadlineRecoveryTryAgain", Road::kRecovery, Answer::kTryAgain, Held::kPastTheDeadline},
};

// The manual run's hang, in seconds; 0 in the ordinary runs.
int HangSeconds() {
    const char* text = std::getenv("QV_FUSE_HANG_SECONDS");
    return text != nullptr ? std::atoi(text) : 0;
}

// Whether `found` lists a file of the name of `path`'s last part.
// The manual run's kind of outage: reads that hang, or that fail at once.
FuseImage::Silence ManualSilence() {
    const char* text = std::getenv("QV_FUSE_SILENCE");
    return text != nullptr && std::string(text) == "fail" ? FuseImage::Silence::kFail : FuseImage::Silence::kHang;
}

bool Lists(const std::vector<std::string>& found, const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    return std::any_of(found.begin(), found.end(), [&](const std::string& f) {
        return f.size() > name.size() && f.compare(f.size() - name.size() - 1, std::string::npos, "/" + name) == 0;
    });
}

// Every file below the scan's roots as "<folders>/<name>", sorted.
std::vector<std::string> FoundFiles(RecoveryGraph& graph) {
    std::vector<std::string> out;
    const std::function<void(CFileNode*, const std::string&)> walk = [&](CFileNode* node, const std::string& path) {
        for (CFileNode* child = node->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
            const IFileProperties* p = child->GetProperties();
            const std::string name = p != nullptr && p->GetName() != nullptr ? p->GetName() : "?";
            if (p != nullptr && p->IsFolder()) walk(child, path + name + "/");
            else out.push_back(path + name);
        }
    };
    for (CFileSystemNode* root : graph.GetRootNodes()) walk(root, "/");
    std::sort(out.begin(), out.end());
    return out;
}

// Watches the window's thread on its own timer: each tick repaints the
// window (and the dialog over it) and notes how long it was since the last.
// While reads are held it counts its ticks; in the ordinary runs, once it has
// ticked kTicksWhileHeld times, it lets the held reads fail as the kernel
// would give them up.
class WindowWatch {
public:
    static constexpr int kTicksWhileHeld = 25;

    WindowWatch(QWidget& window, FuseImage& fuse, bool failHeldReads)
        : window_(window), fuse_(fuse), failHeldReads_(failHeldReads) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        last_ = Clock::now();
        timer_.start();
    }
    int ticks = 0;
    int ticksWhileHeld = 0;
    bool failed = false;
    milliseconds longestGap{0};         // between the starts of two ticks, the disk silent at either
    milliseconds longestRepaint{0};     // of one tick's painting

private:
    void Tick() {
        // From the start of the tick before: its painting counts too.
        const auto now = Clock::now();
        ++ticks;
        const FuseImage::Status s = fuse_.Now();
        const bool silent = s.silent || s.held > 0;
        if (silent || silentBefore_)
            longestGap = std::max(longestGap, std::chrono::duration_cast<milliseconds>(now - last_));
        silentBefore_ = silent;
        last_ = now;
        window_.repaint();
        if (QWidget* modal = QApplication::activeModalWidget()) modal->repaint();
        longestRepaint = std::max(longestRepaint, std::chrono::duration_cast<milliseconds>(Clock::now() - now));
        if (s.held == 0 || failed) return;
        if (++ticksWhileHeld >= kTicksWhileHeld && failHeldReads_) {
            fuse_.Fail();
            failed = true;
        }
    }
    QWidget& window_;
    FuseImage& fuse_;
    bool failHeldReads_;
    QTimer timer_;
    Clock::time_point last_;
    bool silentBefore_ = false;
};

// Should the window's thread stop handling events while a read hangs, the
// test would wait for ever: after a long while this lets the disk answer
// (the reads held, and later ones) and says so.
class HangGuard {
public:
    HangGuard(FuseImage& fuse, std::chrono::seconds limit)
        : thread_([this, &fuse, limit] {
              std::unique_lock lock(lock_);
              if (!ended_.wait_for(lock, limit, [this] { return done_; })) {
                  fired = true;
                  fuse.Answer();
              }
          }) {}
    ~HangGuard() {
        {
            std::lock_guard lock(lock_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    std::atomic<bool> fired{false};

private:
    std::mutex lock_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

// The results page in a window of the program's size over the FAT32
// volume of the disk served through FUSE, as the program's enumeration
// lists it, scanned with the engine's controllers.
class FusePage {
public:
    explicit FusePage(const fs::path& disk) : images_(platform::kDiskImagesVariable, disk.string()) {
        enumeration_.EnumThread();
        rows_ = enumeration_.GetPartitionList();
        if (rows_.size() != 1) return;
        graph.SetFileCategories(kAllCategoriesMask);
        graph.AddScanPartition(&rows_[0], 0);
        UiCtrl::SetResultsPageHooks({});
        parent.resize(900, 600);
        page = std::make_unique<UiCtrl::RecoveryGraphWnd>(&graph);
        page->Create(&parent, 2, 0, 898, 563, platform::ui::WS_VISIBLE);
        parent.show();
        wiztest::Deliver();
    }
    ~FusePage() { page.reset(); }
    bool Ok() const { return page != nullptr; }
    // The disk the volume lies on.
    CDiskDevice* Disk() const {
        return rows_.size() == 1 && !rows_[0].extents.empty() ? rows_[0].extents[0].disk.get() : nullptr;
    }

private:
    qvtest::ScopedEnv images_;
    EnumCollectPartition enumeration_;
    std::vector<PartitionEntry> rows_;

public:
    RecoveryGraph graph{wiztest::EngineScanOptions()};
    wiztest::CommandRecorder parent;
    std::unique_ptr<UiCtrl::RecoveryGraphWnd> page;
};

// What the test saw of the question about the silent disk.
struct Question {
    int asked = 0;
    std::optional<milliseconds> after;  // from the start of the outage
    bool readerWaits = false;           // the reader waits for the answer
    bool heldWhenAsked = false;         // a read was still held as it came
    std::uint64_t readsWhileOpen = 0;
    int foundWhenAsked = 0;
    std::vector<std::string> otherBoxes;
};

// Answers the question `box` as `answer` says, once the window has handled
// a few of its own ticks with it open. Try again comes once the disk
// answers again (at once in the ordinary runs, after the hang in the
// manual) and the held read is back in `disk`.
void AnswerQuestion(QMTMessageBox& box, Answer answer, FuseImage& fuse, CDiskDevice& disk, const WindowWatch& watch,
                    Question& seen) {
    const std::uint64_t reads = fuse.Now().reads;
    const int ticks = watch.ticks;
    platform::ui::WaitWhilePumping([&] { return watch.ticks >= ticks + 5; }, 30000);
    seen.readsWhileOpen = fuse.Now().reads - reads;
    if (answer == Answer::kStop) {
        box.PostMessage(WM_COMMAND, QMTMessageBox::kSecondButton, 0);
        return;
    }
    if (HangSeconds() == 0) fuse.Answer();
    platform::ui::WaitWhilePumping([&] { return !fuse.Now().silent && disk.WaitForHeldRead(milliseconds(0)); },
                                   (HangSeconds() + 30) * 1000);
    qvtest::PressKey(&box, Qt::Key_Return);
}

struct Made {
    e2e::MadeVolume volume;
    fs::path image;
};

// The FAT32 volume with five deleted files (EndToEndVolumes.h) as a disk
// image file in `dir`.
Made MakeDisk(const fs::path& dir) {
    Made m;
    m.volume = e2e::MakeFat32();
    if (m.volume.skipReason.empty()) m.image = e2e::WriteImage(m.volume, dir);
    return m;
}

// What a scan of the road's kind finds on the disk without an outage.
std::vector<std::string> UndisturbedScan(const fs::path& disk, int mode) {
    FusePage window(disk);
    EXPECT_TRUE(window.Ok());
    if (!window.Ok()) return {};
    rectest::ModalDriver driver([](QWidget* w) {
        if (auto* box = dynamic_cast<QMTMessageBox*>(w)) box->PostMessage(WM_COMMAND, QMTMessageBox::kFirstButton, 0);
    });
    EXPECT_EQ(window.page->StartScan(mode), 0);
    EXPECT_TRUE(wiztest::WaitPageScanEnd(*window.page, window.graph, 120000));
    return FoundFiles(window.graph);
}

class FuseSilentDisk : public ::testing::TestWithParam<Case> {};

TEST_P(FuseSilentDisk, TheQuestionComesTheWindowLivesAndTheAnswerIsKept) {
    const Case& c = GetParam();
    ASSERT_FALSE(LoadLangString("DiskSilentScan").empty()) << "the language files beside the tests";
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy");
    RegisterFileSystems();
    qvtest::TempDir work("qv-fuse-silent");
    const Made made = MakeDisk(work.path());
    if (!made.volume.skipReason.empty()) GTEST_SKIP() << made.volume.skipReason;
    const int hang = HangSeconds();
    const bool pastDeadline = hang == 0 && c.held == Held::kPastTheDeadline;
    // The program's own pauses and read deadline in the manual run. Else
    // pauses of a few milliseconds and a deadline no read held until the
    // kernel gives it up reaches; or, for reads held past it, a short
    // deadline, and pauses long enough for a read not held to end in them.
    const ScopedAskAgainPauses pauses(hang > 0         ? CDiskDevice::DefaultAskAgainPauses()
                                      : pastDeadline ? CDiskDevice::Pauses(2, milliseconds(500))
                                                     : CDiskDevice::Pauses(2, milliseconds(1)));
    const storage_test::ScopedSlowRead deadline(hang > 0         ? CDiskDevice::DefaultSlowRead()
                                                    : pastDeadline ? milliseconds(1000)
                                                                   : milliseconds(std::chrono::minutes(10)));
    FuseImage fuse(made.image, work.path() / "mnt");
    if (!fuse.SkipReason().empty()) GTEST_SKIP() << fuse.SkipReason();

    const int mode = c.road == Road::kQuickScan || c.road == Road::kRecovery ? kModeQuickScan : kModeDeepScan;
    const std::vector<std::string> undisturbed = UndisturbedScan(fuse.Path(), mode);
    ASSERT_FALSE(undisturbed.empty());
    for (const e2e::DeletedFile& d : made.volume.deleted)
        ASSERT_TRUE(Lists(undisturbed, d.path)) << d.path;

    FusePage window(fuse.Path());
    // Whatever happens below, no reader of the page waits on the disk when
    // the page goes.
    struct AnswerAtEnd {
        FuseImage& fuse;
        ~AnswerAtEnd() { fuse.Answer(); }
    } answerAtEnd{fuse};
    ASSERT_TRUE(window.Ok());
    ASSERT_NE(window.Disk(), nullptr);
    RecoveryGraph& graph = window.graph;
    UiCtrl::RecoveryGraphWnd& page = *window.page;
    if (c.road == Road::kRecovery) {
        rectest::ModalDriver none([](QWidget* w) {
            if (auto* box = dynamic_cast<QMTMessageBox*>(w)) box->PostMessage(WM_COMMAND, QMTMessageBox::kFirstButton, 0);
        });
        ASSERT_EQ(page.StartScan(kModeQuickScan), 0);
        ASSERT_TRUE(wiztest::WaitPageScanEnd(page, graph, 120000));
        for (CFileSystemNode* root : graph.GetRootNodes()) {
            if (root->GetCheckState() == kChecked) ToggleCheck(root, 0);
            ToggleCheck(root, 0);
            ASSERT_EQ(root->GetCheckState(), kChecked);
        }
    }

    // The outage: at the road's first read, past 20 % of the disk, or at the
    // third read of the quick scan or the recovery.
    FuseImage::Outage outage;
    outage.silence = hang > 0 ? ManualSilence() : FuseImage::Silence::kHang;
    outage.lasts = std::chrono::seconds(hang);
    if (c.road == Road::kDeepScanMiddle) outage.fromOffset = fs::file_size(made.image) / 5;
    if (c.road == Road::kQuickScan || c.road == Road::kRecovery) outage.afterReads = 2;
    fuse.Plan(outage);
    WindowWatch watch(window.parent, fuse, hang == 0 && !pastDeadline);
    HangGuard guard(fuse, std::chrono::seconds(hang + 120));

    Question seen;
    std::string resultTitle, resultReason;
    qvtest::TempDir target("qv-fuse-target");
    rectest::RecordingShell shell;
    const std::string question = LoadLangString(c.road == Road::kRecovery ? "DiskSilentRecovery" : "DiskSilentScan");
    // Asked while the kernel holds the read, the question says that read
    // and how long it has been held: its words up to the first number.
    const std::string heldText = LoadLangString(c.road == Road::kRecovery ? "DiskHeldRecovery" : "DiskHeldScan");
    const std::string heldQuestion = heldText.substr(0, heldText.find('%'));
    const auto isQuestion = [&](const std::string& message) {
        return pastDeadline ? message.rfind(heldQuestion, 0) == 0 : message == question;
    };
    rectest::ModalDriver driver([&](QWidget* w) {
        if (auto* box = dynamic_cast<QMTMessageBox*>(w)) {
            if (!isQuestion(box->Message())) {
                seen.otherBoxes.push_back(box->Message());
                box->PostMessage(WM_COMMAND, QMTMessageBox::kFirstButton, 0);
                return;
            }
            ++seen.asked;
            seen.heldWhenAsked = fuse.Now().held > 0;
            if (const auto since = fuse.Now().silentSince)
                seen.after = std::chrono::duration_cast<milliseconds>(Clock::now() - *since);
            // With QV_SCREENSHOT_DIR set, the question over the page (and
            // the recovery's dialog) is saved.
            if (c.road == Road::kRecovery) {
                auto* progress = dynamic_cast<ExportProgress*>(box->parentWidget());
                seen.readerWaits = progress != nullptr && progress->AskingAboutDisk();
                wiztest::SaveShotOver(window.parent, {progress, box}, "fuse-silent-disk-question-over-a-recovery.png");
            } else {
                seen.readerWaits = page.Strip().AskingAboutDisk() && page.Strip().IsRunning();
                wiztest::SaveShotOver(window.parent, {box}, "fuse-silent-disk-question-over-a-scan.png");
            }
            seen.foundWhenAsked = graph.GetFoundFiles();
            AnswerQuestion(*box, c.answer, fuse, *window.Disk(), watch, seen);
            return;
        }
        if (auto* result = dynamic_cast<ExportResult*>(w)) {
            resultTitle = result->TitleText();
            resultReason = result->ReasonText();
        }
        rectest::PickAndConfirm(target.path().string())(w);
    });

    std::string state;
    std::string note;
    std::vector<std::string> found;
    int outcome = 0;
    if (c.road == Road::kRecovery) {
        UiCtrl::RecoveryFlowHost host = UiCtrl::RecoveryHostFor(page);
        host.checks.onScannedDevice = [](const std::string&) { return false; };
        UiCtrl::RecoveryFlow flow(host);
        outcome = flow.OnRecovery(nullptr);
    } else {
        ASSERT_EQ(page.StartScan(mode), 0);
        EXPECT_TRUE(wiztest::WaitPageScanEnd(page, graph, (hang + 120) * 1000));
        state = page.Strip().StateKey();
        note = page.DamageNote();
        found = FoundFiles(graph);
    }

    const FuseImage::Status status = fuse.Now();
    std::printf("fuse-run %s: %s %d s; question %s; window's thread: longest %lld ms without an event, "
                "longest repaint %lld ms; outcome %s\n",
                c.name, outage.silence == FuseImage::Silence::kFail ? "reads failing for" : "hang", hang, seen.after ? (std::to_string(seen.after->count()) + " ms after the outage began").c_str()
                                         : "never",
                static_cast<long long>(watch.longestGap.count()), static_cast<long long>(watch.longestRepaint.count()),
                c.road == Road::kRecovery ? resultTitle.c_str()
                                          : (state + ", " + std::to_string(found.size()) + " files").c_str());
    EXPECT_FALSE(guard.fired) << "the window's thread stopped handling events while a read hung";
    ASSERT_TRUE(status.silentSince.has_value()) << "the disk never went silent";
    if (pastDeadline) {
        EXPECT_TRUE(seen.heldWhenAsked) << "the question comes while the kernel still holds the read";
        EXPECT_FALSE(watch.failed);
    } else if (hang == 0) {
        EXPECT_GE(watch.ticksWhileHeld, WindowWatch::kTicksWhileHeld)
            << "the window handles its events and paints while a read hangs";
        EXPECT_TRUE(watch.failed);
    } else {
        // The goal of the manual run.
        EXPECT_LT(watch.longestGap, milliseconds(1000)) << "the window's thread went without handling an event";
        EXPECT_TRUE(seen.after.has_value()) << "no question while the disk was silent for " << hang << " s";
        if (seen.after) {
            EXPECT_LE(*seen.after, milliseconds(35000));
        }
    }
    EXPECT_EQ(seen.asked, 1) << "the question came, once";
    EXPECT_TRUE(seen.readerWaits) << "the reader waits for the answer";
    EXPECT_EQ(seen.readsWhileOpen, 0u) << "nothing reads the disk while the question is open";

    if (c.road == Road::kRecovery) {
        EXPECT_TRUE(seen.otherBoxes.empty()) << seen.otherBoxes.front();
        // Every file written; nothing said of the disk (the files are not
        // checked: pattern bytes that no format's check reads).
        EXPECT_EQ(outcome, platform::ui::IDOK) << resultTitle;
        EXPECT_EQ(resultReason, "") << resultTitle;
        ASSERT_EQ(shell.folders.size(), 1u) << "the result dialog opens the recovered folder";
        e2e::ExpectDeletedFilesBelow(made.volume, shell.folders[0], target.path());
    } else if (c.answer == Answer::kTryAgain) {
        EXPECT_EQ(found, undisturbed) << "every file a scan without the outage finds";
        EXPECT_EQ(state, "ScanCompleted");
        EXPECT_EQ(note, "");
    } else {
        // Every file found before the question is listed, none that a scan
        // without the outage does not find, and the page says where it is.
        EXPECT_GE(static_cast<int>(found.size()), seen.foundWhenAsked);
        EXPECT_TRUE(std::includes(undisturbed.begin(), undisturbed.end(), found.begin(), found.end()));
        EXPECT_EQ(graph.GetFoundFiles(), static_cast<int>(found.size()));
        EXPECT_EQ(state, "ScanStoppedDiskSilent") << "never that the scan is complete";
        // A read held and given up is not said to be reads that failed.
        EXPECT_NE(note.find(LoadLangString(pastDeadline ? "DiskHeldGivenUp" : "DiskStoppedAnswering")), std::string::npos)
            << note;
        // The deleted files' records and bytes lie before where the disk
        // stopped answering past 20 % of a deep scan: each is listed, though
        // the volume's tables and folders no longer read once the scan ends.
        if (c.road == Road::kDeepScanMiddle) {
            for (const e2e::DeletedFile& d : made.volume.deleted) {
                EXPECT_TRUE(Lists(found, d.path)) << d.path << " not listed after the stop";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, FuseSilentDisk, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
