// A disk that falls silent during a deep scan while the system says devices
// changed: the page asks whether the scan's device is still there off its own
// thread, the reader waits for the user's answer holding none of the disk's
// locks, so the "try again or stop" box comes and the scan goes on with every
// file once the disk answers again. Before, the reader held the disk's lock
// through its pauses and the question while the page's thread waited for it
// to ask the disk's geometry: the box never came and the window froze.
#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "app/ResourceManager.h"
#include "app/enum/EnumCollectPartition.h"
#include "app/skin/QMTMessageBox.h"
#include "carving/RegisterFileSystems.h"
#include "platform/ui/PumpingWait.h"
#include "platform/ui/UiThread.h"
#include "storage/CDiskDevice.h"
#include "engine/CFileNode.h"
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
#include "wizard/recovery/RecoveryHooks.h"
#include "wizard/results/RecoveryGraphWnd.h"

using platform::ui::WM_COMMAND;

namespace {

constexpr std::int64_t kSectors = 16384;  // 8 MiB
constexpr std::int64_t kSpacing = 1024;   // a photo every 512 KiB
constexpr int kPhotos = 12;

std::shared_ptr<const std::vector<std::uint8_t>> Photos() {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(kSectors * 512, 0);
    for (int i = 0; i < kPhotos; ++i) {
        const std::vector<std::uint8_t> photo = wiztest::Photo(160 + 5 * i, 120, 11 + i * 5);
        std::copy(photo.begin(), photo.end(), bytes->begin() + (i + 1) * kSpacing * 512);
    }
    return bytes;
}

// The machine's devices as the program asks them, the asks seen.
struct AskedSource : wiztest::FakeSource {
    std::function<void()> onAsked;
    int IsDeviceReady(const PartitionEntry& entry) override {
        if (onAsked) onAsked();
        return IsPartitionDeviceReady(&entry);
    }
};

// One side waits for the other to say something happened.
struct Signal {
    std::mutex lock;
    std::condition_variable changed;
    bool set = false;
    void Set() {
        {
            std::lock_guard guard(lock);
            set = true;
        }
        changed.notify_all();
    }
    void Wait() {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return set; });
    }
};

TEST(SilentDiskNotice, ADeviceChangeWhileTheDiskFallsSilentNeverKeepsTheQuestionFromTheUser) {
    ASSERT_FALSE(LoadLangString("DiskSilentScan").empty()) << "the language files beside the tests";
    RegisterFileSystems();
    auto state = std::make_shared<storage_test::FakeDiskState>();
    state->sizeBytes = kSectors * 512;
    state->image = Photos();
    // It dies inside the seventh photo, and the system says devices changed
    // as its first read fails: the page hears of it while the reader holds
    // the disk in that read and goes on to ask the disk again.
    state->badSectors.insert(7 * kSpacing + 3);
    state->onFailedRead = [&s = *state] { s.deadError = EIO; };
    AskedSource source;
    wiztest::FakeDiskPage window({state});
    auto& page = window.page;
    RecoveryGraph& graph = window.graph;

    Signal deviceAsked;  // the page asks of the device, or is done with the notice
    bool askedOnUiThread = false;
    source.onAsked = [&] {
        askedOnUiThread = askedOnUiThread || platform::ui::IsUiThread();
        deviceAsked.Set();
    };
    int noticeResult = 1;
    bool noticeHandled = false;
    bool noticed = false;
    state->onDeadRead = [&] {
        if (noticed) return;
        noticed = true;
        platform::ui::PostToUiThread([&] {
            noticeResult = page->LostDevice(0);
            noticeHandled = true;
            deviceAsked.Set();
        });
        deviceAsked.Wait();
    };

    int asked = 0;
    std::vector<std::string> otherBoxes;
    rectest::ModalDriver driver([&](QWidget* w) {
        auto* box = dynamic_cast<QMTMessageBox*>(w);
        if (box == nullptr) return;
        if (box->Message() != LoadLangString("DiskSilentScan")) {
            otherBoxes.push_back(box->Message());
            box->PostMessage(WM_COMMAND, QMTMessageBox::kFirstButton, 0);
            return;
        }
        ++asked;
        // The disk answers again; try again.
        state->deadError = 0;
        state->badSectors.clear();
        state->onFailedRead = nullptr;
        qvtest::PressKey(box, Qt::Key_Return);
    });
    EXPECT_EQ(page->StartScan(kModeDeepScan), 0);
    EXPECT_TRUE(wiztest::WaitPageScanEnd(*page, graph, 60000));
    EXPECT_TRUE(noticed) << "the disk fell silent";
    EXPECT_TRUE(noticeHandled);
    EXPECT_EQ(noticeResult, 0) << "the device is there: nothing is stopped";
    EXPECT_FALSE(askedOnUiThread) << "the page's thread never asks the disk itself";
    EXPECT_EQ(asked, 1) << "the question came, once";
    EXPECT_TRUE(otherBoxes.empty()) << otherBoxes.front();
    EXPECT_EQ(graph.GetFoundFiles(), kPhotos) << "every photo, those after the silence too";
    page.reset();
}

// The disk falls silent while the found photos are recovered, and the
// system says devices changed while the question about it is open: the
// notice is folded into the question (nothing asks the device, nothing
// waits), and Try again, once the disk answers, writes every photo whole.
TEST(SilentDiskNotice, ADeviceChangeWhileARecoveryAsksAboutTheSilentDiskIsFoldedIntoTheQuestion) {
    ASSERT_FALSE(LoadLangString("DiskSilentRecovery").empty()) << "the language files beside the tests";
    RegisterFileSystems();
    auto state = std::make_shared<storage_test::FakeDiskState>();
    state->sizeBytes = kSectors * 512;
    state->image = Photos();
    AskedSource source;
    wiztest::FakeDiskPage window({state});
    auto& page = window.page;
    RecoveryGraph& graph = window.graph;
    wiztest::CommandRecorder& parent = window.parent;
    {
        rectest::ModalDriver none([](QWidget* w) {
            if (auto* box = dynamic_cast<QMTMessageBox*>(w)) {
                ADD_FAILURE() << box->Message();
                box->PostMessage(WM_COMMAND, QMTMessageBox::kFirstButton, 0);
            }
        });
        EXPECT_EQ(page->StartScan(kModeDeepScan), 0);
        ASSERT_TRUE(wiztest::WaitPageScanEnd(*page, graph, 60000));
    }
    ASSERT_EQ(graph.GetFoundFiles(), kPhotos);
    for (CFileSystemNode* root : graph.GetRootNodes()) {
        if (root->GetCheckState() == kChecked) ToggleCheck(root, 0);
        ToggleCheck(root, 0);
        ASSERT_EQ(root->GetCheckState(), kChecked);
    }
    // The scan's checks of the photos' bytes have read them all: the disk
    // dies under the recovery alone.
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return !graph.ContentChecksRunning(); }, 60000));
    // The disk dies at the seventh photo's first sector.
    state->badSectors.insert(7 * kSpacing);
    state->onFailedRead = [&s = *state] { s.deadError = EIO; };

    int devicesAsked = 0;
    bool askedOnUiThread = false;
    source.onAsked = [&] {
        ++devicesAsked;
        askedOnUiThread = askedOnUiThread || platform::ui::IsUiThread();
    };
    int asked = 0;
    int noticeResult = 1;
    bool noticeHandled = false;
    bool heldMeanwhile = false;
    std::string title;
    std::vector<std::string> otherBoxes;
    qvtest::TempDir target;
    rectest::RecordingShell shell;
    rectest::ModalDriver driver([&](QWidget* w) {
        if (auto* box = dynamic_cast<QMTMessageBox*>(w)) {
            if (box->Message() != LoadLangString("DiskSilentRecovery")) {
                otherBoxes.push_back(box->Message());
                box->PostMessage(WM_COMMAND, QMTMessageBox::kFirstButton, 0);
                return;
            }
            ++asked;
            // The system says devices changed while the question is open.
            platform::ui::PostToUiThread([&] {
                noticeResult = page->LostDevice(0);
                noticeHandled = true;
            });
            EXPECT_TRUE(platform::ui::WaitWhilePumping([&] { return noticeHandled; }, 20000));
            auto* progress = dynamic_cast<ExportProgress*>(box->parentWidget());
            heldMeanwhile = progress != nullptr && progress->AskingAboutDisk();
            // With QV_SCREENSHOT_DIR set, the box over the recovery's dialog
            // over the page is saved.
            wiztest::SaveShotOver(parent, {progress, box}, "silent-disk-question-over-a-recovery.png");
            // The disk answers again; try again.
            state->deadError = 0;
            state->badSectors.clear();
            state->onFailedRead = nullptr;
            qvtest::PressKey(box, Qt::Key_Return);
            return;
        }
        if (auto* result = dynamic_cast<ExportResult*>(w)) title = result->TitleText();
        rectest::PickAndConfirm(target.path().string())(w);
    });
    UiCtrl::RecoveryFlowHost host = UiCtrl::RecoveryHostFor(*page);
    host.checks.onScannedDevice = [](const std::string&) { return false; };
    UiCtrl::RecoveryFlow flow(host);
    EXPECT_EQ(flow.OnRecovery(nullptr), platform::ui::IDOK);
    EXPECT_EQ(asked, 1) << "the question came, once";
    EXPECT_TRUE(noticeHandled);
    EXPECT_EQ(noticeResult, 0) << "the notice stops nothing";
    EXPECT_TRUE(heldMeanwhile) << "the question stays open through the notice";
    EXPECT_EQ(devicesAsked, 0) << "the notice is folded into the question: the device is not asked";
    EXPECT_FALSE(askedOnUiThread);
    EXPECT_TRUE(otherBoxes.empty()) << otherBoxes.front();
    EXPECT_EQ(title, LoadLangString("RecoveryCompleted"));
    // Every photo written whole.
    std::set<std::vector<std::uint8_t>> photos;
    for (int i = 0; i < kPhotos; ++i) photos.insert(wiztest::Photo(160 + 5 * i, 120, 11 + i * 5));
    std::set<std::vector<std::uint8_t>> written;
    for (const std::string& file : writer_test::FilesBelow(target.path())) {
        std::ifstream in(target.path() / file, std::ios::binary);
        written.insert({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    }
    EXPECT_EQ(written, photos);
    page.reset();
}

}  // namespace
