// The progress dialog of a scan-result save: it ends itself with the job's
// outcome, its cancel stops the job and leaves an existing file alone, and
// the cancel button goes once the bar passes half way.
#include <gtest/gtest.h>

#include <QTest>
#include <atomic>

#include "app/scan/RecoveryGraph.h"
#include "app/scanresult/SaveRestoreScanResult.h"
#include "carving/RegisterFileSystems.h"
#include "engine/CRSException.h"
#include "storage/CDiskDevice.h"
#include "tests/app/AppCoreSupport.h"
#include "tests/app/ModalHarness.h"
#include "tests/app/ScanResultSupport.h"
#include "tests/support/TempDir.h"

using namespace scanresulttest;

namespace {

// A browser whose save reports 40 %, then 60 % once `pastHalf` is set, and
// then waits, step by step, until it is released or cancelled.
class SlowBrowser : public KeepingBrowser {
public:
    // True from the start, so a test that does not care about the half-way mark goes straight on
    // to 60 %. release starts false and holds the save there.
    std::atomic<bool> pastHalf{true};
    std::atomic<bool> release{false};
    std::atomic<bool> sawCancel{false};
    // Runs on the dialog's worker thread while the test sets the flags from its own, hence the
    // atomics. The real save starts only after both waits, so a cancel during them comes before
    // any result is written here.
    bool SaveScanResult(IRSData* file, IDIRBuildCallback* progress) override {
        progress->SetProgress(40);
        Wait(pastHalf, progress);
        progress->SetProgress(60);
        Wait(release, progress);
        return KeepingBrowser::SaveScanResult(file, progress);
    }

private:
    // Adding 0 leaves the bar where it is and serves only to ask for a cancel, which a nonzero
    // answer reports. The exception then unwinds the whole save, as a cancel in the middle of real
    // work would.
    void Wait(const std::atomic<bool>& until, IDIRBuildCallback* progress) {
        while (!until) {
            if (progress->AddProgress(0) != 0) {
                sawCancel = true;
                throw CRSException(kRSSaveCancelled);
            }
            QThread::msleep(5);
        }
    }
};

class ScanResultDialog : public testing::Test {
protected:
    static void SetUpTestSuite() { RegisterFileSystems(); }
    void SetUp() override {
        PartitionEntry entry;
        entry.fileSystemType = FsType::kNtfs;
        entry.extents.push_back({2048, 4096, std::make_shared<CDiskDevice>(0, &provider_)});
        driver_.AddScanPartition(&entry, 0);
        browser_.saveRoots = trees_;
    }
    void TearDown() override {
        // The dialogs are local to the tests and gone by now, so no worker can still be reading
        // these trees.
        for (CFileNode* root : trees_) DeleteFileNodeTree(root);
    }
    // The empty handler swallows the usage reports, so the tests have no effect outside
    // themselves.
    static ScanDriverOptions Options() {
        ScanDriverOptions o;
        o.reportUsage = [](int, std::int64_t) {};
        return o;
    }

    qvtest::TempDir dir_{"rsf-dialog"};
    std::shared_ptr<MemoryDisk> disk_ = std::make_shared<MemoryDisk>();
    MemoryDiskProvider provider_{disk_};
    std::vector<CFileNode*> trees_ = MakeResultTrees();
    SlowBrowser browser_;
    // A driver of its own instead of the program's shared one, so the stop flag that a cancel sets
    // does not leak into other tests.
    RecoveryGraph driver_{Options()};
};

TEST_F(ScanResultDialog, EndsWithTheOutcomeOnceTheWorkerHasFinished) {
    const auto path = dir_.path() / "done.rsf";
    SaveRestoreScanResult dialog(nullptr, SaveRestoreScanResult::kExport);
    dialog.SetPath(path.string());
    dialog.SetBrowser(&browser_);
    dialog.SetDriver(&driver_);
    // Set before the dialog runs, so the save passes both waits without a pause.
    browser_.release = true;
    // The modal result is 1 for a finished save; the cancel test below gets 2.
    EXPECT_EQ(skintest::RunModal(dialog, [] {}), 1);
    EXPECT_TRUE(dialog.Succeeded());
    EXPECT_FALSE(dialog.Cancelled());
    EXPECT_EQ(dialog.Title(), "Saving the scan result...");
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(dialog.Progress().Percent(), 100);
}

TEST_F(ScanResultDialog, CancelStopsTheSaveAndKeepsTheEarlierFile) {
    const auto path = dir_.Write("earlier.rsf", "earlier scan");
    SaveRestoreScanResult dialog(nullptr, SaveRestoreScanResult::kExport);
    dialog.SetPath(path.string());
    dialog.SetBrowser(&browser_);
    dialog.SetDriver(&driver_);
    const int result = skintest::RunModal(dialog, [&] {
        // At 60 % the save is held in its second wait, so the cancel is sure to meet an unfinished
        // job.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.Progress().Done() >= 60; }, 5000));
        // The command is sent directly instead of by a click, because the button may already be
        // hidden past half way.
        dialog.SendMessage(platform::ui::WM_COMMAND, SaveRestoreScanResult::kCancelItem, 0);
    });
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(dialog.Cancelled());
    EXPECT_FALSE(dialog.Succeeded());
    EXPECT_TRUE(browser_.sawCancel);
    EXPECT_TRUE(driver_.GetStopAdding()) << "a cancelled load must stop inserting nodes";
    EXPECT_EQ(qvtest::ReadFileText(path), "earlier scan");
}

TEST_F(ScanResultDialog, TheCancelButtonGoesOncePastHalfWay) {
    SaveRestoreScanResult dialog(nullptr, SaveRestoreScanResult::kExport);
    dialog.SetPath((dir_.path() / "half.rsf").string());
    dialog.SetBrowser(&browser_);
    dialog.SetDriver(&driver_);
    // Holds the save at 40 %, so the bar cannot cross the middle before the button has been looked
    // at.
    browser_.pastHalf = false;
    // Filled inside the modal loop and checked after it, when the dialog has ended.
    bool visibleBeforeHalf = false, hiddenPastHalf = false;
    skintest::RunModal(dialog, [&] {
        UiCtrl::UiItem* cancel = dialog.SkinItem(SaveRestoreScanResult::kCancelItem);
        ASSERT_NE(cancel, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.Progress().Done() == 40; }, 5000));
        QTest::qWait(300);  // a few ticks of the bar's timer
        visibleBeforeHalf = cancel->IsVisible();
        browser_.pastHalf = true;
        hiddenPastHalf = QTest::qWaitFor([&] { return !cancel->IsVisible(); }, 5000);
        // Lets the save finish; without this the dialog would not end and RunModal would not
        // return.
        browser_.release = true;
    });
    EXPECT_TRUE(visibleBeforeHalf);
    EXPECT_TRUE(hiddenPastHalf);
}

}  // namespace

namespace {

TEST_F(ScanResultDialog, ADialogGoneBeforeItsWorkerCancelsTheJobAndWaitsForIt) {
    const auto path = dir_.Write("kept.rsf", "kept");
    {
        // The inner block destroys the dialog while its save is still held. The destructor has to
        // cancel the job and wait for it, as the worker uses the dialog's progress and the
        // browser.
        SaveRestoreScanResult dialog(nullptr, SaveRestoreScanResult::kExport);
        dialog.SetPath(path.string());
        dialog.SetBrowser(&browser_);
        dialog.SetDriver(&driver_);
        dialog.Initialise();  // starts the worker without a modal loop
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.Progress().Done() >= 40; }, 5000));
        dialog.close();  // a window close does not end it
    }
    // release was never set, so only a cancel could have ended the wait. Both checks come after
    // the block, when the worker is known to be done.
    EXPECT_TRUE(browser_.sawCancel);
    EXPECT_EQ(qvtest::ReadFileText(path), "kept");
}

}  // namespace
