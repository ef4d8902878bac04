// The save and load commands: the chosen path keeps its case and gets ".rsf"
// only when it has no such extension in any case, unusable paths are told
// before anything is written, and the outcome is told unless cancelled.
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <thread>

#include "app/ResourceManager.h"
#include "app/scan/RecoveryGraph.h"
#include "app/scanresult/ScanResultCommands.h"
#include "carving/RegisterFileSystems.h"
#include "app/tips/WaitTip.h"
#include "platform/ui/Messages.h"
#include "storage/CDiskDevice.h"
#include "tests/app/AppCoreSupport.h"
#include "tests/app/RecordingPrompts.h"
#include "tests/app/ScanResultSupport.h"
#include "tests/support/TempDir.h"

using namespace scanresulttest;

namespace {

// The program's scan driver with a finished scan, given back empty afterwards.
class ScanResultCommands : public testing::Test {
protected:
    // Runs once before the first test of the fixture, as the registration serves the whole
    // process.
    static void SetUpTestSuite() { RegisterFileSystems(); }
    void SetUp() override {
        PartitionEntry entry;
        entry.fileSystemType = FsType::kNtfs;
        entry.extents.push_back({2048, 4096, std::make_shared<CDiskDevice>(0, &provider_)});
        // The driver is shared by the whole program, so choices left by an earlier user are
        // cleared before this row is added.
        driver_->AddScanPartition(nullptr, -1);
        driver_->AddScanPartition(&entry, 0);
        driver_->SetResultTree(&browser_);
        browser_.saveRoots = trees_;
    }
    void TearDown() override {
        // The driver outlives the fixture, so it must let go of browser_ before that member is
        // destroyed.
        driver_->SetResultTree(nullptr);
        driver_->AddScanPartition(nullptr, -1);
        // Saving only reads the trees. The fixture made them and deletes them, once for each test.
        for (CFileNode* root : trees_) DeleteFileNodeTree(root);
    }

    RecoveryGraph* driver_ = RecoveryGraph::GetInstance();
    qvtest::TempDir dir_{"rsf-commands"};
    std::shared_ptr<MemoryDisk> disk_ = std::make_shared<MemoryDisk>();
    MemoryDiskProvider provider_{disk_};
    std::vector<CFileNode*> trees_ = MakeResultTrees();
    KeepingBrowser browser_;
    // Answers the file prompt with saveAnswer and records each message box, so no window needs a
    // user.
    apptest::RecordingPrompts prompts_;
};

TEST_F(ScanResultCommands, TheChosenPathKeepsItsCaseAndGetsTheExtensionOnlyWhenMissing) {
    // The texts must exist, or a later comparison could match two empty strings and prove nothing.
    for (const char* key : {"ExportOk", "ExportFailed", "ExportPathInvalid", "ScanResultFiles"})
        ASSERT_FALSE(LoadLangString(key).empty()) << key;
    // Only the last extension decides: "Mixed.RsF" stays as it is, while "Kept.rsf.bak" ends in
    // ".bak" and becomes "Kept.rsf.bak.rsf".
    struct Case {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"My Scan.RSF", "My Scan.RSF"},
        {"Mixed.RsF", "Mixed.RsF"},
        {"NoExtension", "NoExtension.rsf"},
        {"Kept.rsf.bak", "Kept.rsf.bak.rsf"},
    };
    for (const Case& c : cases) {
        prompts_.boxes.clear();
        prompts_.saveAnswer = (dir_.path() / c.chosen).string();
        EXPECT_EQ(SaveScanResultWithPrompts(nullptr, nullptr, "Disk 0 / NTFS"), 0) << c.chosen;
        EXPECT_TRUE(fs::is_regular_file(dir_.path() / c.written)) << c.written;
        ASSERT_EQ(prompts_.boxes.size(), 1u) << c.chosen;
        EXPECT_EQ(prompts_.boxes[0].text, LoadLangString("ExportOk"));
        EXPECT_EQ(prompts_.boxes[0].flags, platform::ui::MB_ICONINFORMATION);
    }
    // The suggestion: one file name below the SaveScan folder, from the caption.
    EXPECT_EQ(fs::path(prompts_.lastSuggested).parent_path().filename(), "SaveScan");
    // rfind with position 0 tests for a prefix. The slash of the caption has become "_", and
    // another "_" sets off the time, which is left out because it changes from run to run.
    EXPECT_EQ(fs::path(prompts_.lastSuggested).filename().string().rfind("Disk 0 _ NTFS_", 0), 0u)
        << prompts_.lastSuggested;
}

TEST_F(ScanResultCommands, UnusablePathsAreToldBeforeAnythingIsWritten) {
    const fs::path folderNamed = dir_.path() / "folder.rsf";
    fs::create_directories(folderNamed);
    // The last two cases name a missing parent folder and an existing folder in place of a file.
    // The result code differs for "x", but the user gets the same message for all three.
    struct Case {
        std::string chosen;
        int result;
    } cases[] = {
        {"x", -2},
        {(dir_.path() / "missing folder" / "a.rsf").string(), -1},
        {folderNamed.string(), -1},
    };
    for (const Case& c : cases) {
        prompts_.boxes.clear();
        prompts_.saveAnswer = c.chosen;
        EXPECT_EQ(SaveScanResultWithPrompts(nullptr, nullptr, "scan"), c.result) << c.chosen;
        ASSERT_EQ(prompts_.boxes.size(), 1u) << c.chosen;
        EXPECT_EQ(prompts_.boxes[0].text, LoadLangString("ExportPathInvalid")) << c.chosen;
    }
    prompts_.boxes.clear();
    // An empty answer stands for a closed prompt. It gives -1 like some unusable paths, so only
    // the absence of a box tells the two apart.
    prompts_.saveAnswer.reset();
    EXPECT_EQ(SaveScanResultWithPrompts(nullptr, nullptr, "scan"), -1);
    EXPECT_TRUE(prompts_.boxes.empty()) << "nothing is told when no file was chosen";
}

TEST_F(ScanResultCommands, AFailedSaveIsToldAndLeavesTheEarlierFile) {
    const fs::path earlier = dir_.Write("earlier.rsf", "earlier scan");
    driver_->AddScanPartition(nullptr, -1);  // no scan target: the save fails
    prompts_.saveAnswer = earlier.string();
    EXPECT_EQ(SaveScanResultWithPrompts(nullptr, nullptr, "scan"), -3) << "a failed save is no save";
    ASSERT_EQ(prompts_.boxes.size(), 1u);
    EXPECT_EQ(prompts_.boxes[0].text, LoadLangString("ExportFailed"));
    // The old contents survive, so a save that fails must not truncate the target first.
    EXPECT_EQ(qvtest::ReadFileText(earlier), "earlier scan");
}

TEST_F(ScanResultCommands, LoadingAFileThatCannotBeOpenedFailsWithoutCancel) {
    // Starts as true so that the check below proves the load itself cleared it.
    bool cancelled = true;
    EXPECT_FALSE(LoadScanResultFile(nullptr, (dir_.path() / "absent.rsf").string(), &cancelled));
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(prompts_.boxes.empty()) << "the caller tells the outcome";
}

TEST(WaitTip, StaysUntilTheWorkerClearsTheFlag) {
    std::atomic<int> busy{1};
    std::thread worker([&] {
        QThread::msleep(80);
        busy = 0;
    });
    // Returns only once the worker has set the flag to 0, about 80 ms later. The join must follow,
    // since the worker holds a reference to busy and a thread still joinable at destruction ends
    // the program.
    EXPECT_EQ(ShowWaitTip(nullptr, &busy, -1, nullptr), platform::ui::IDOK);
    worker.join();
    EXPECT_EQ(busy.load(), 0);
}

}  // namespace

TEST(ScanSaveName, ACaptionBecomesOneFileNameWithRoomForTheExtension) {
    const char* oldTz = std::getenv("TZ");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::optional<std::string> savedTz = oldTz ? std::optional<std::string>(oldTz) : std::nullopt;
    setenv("TZ", "UTC", 1);
    // Makes the C library read TZ again, so the local time in the name is the same on every
    // machine.
    tzset();
    const std::time_t when = 1700000000;  // 11-14-2023 22:13:20 UTC
    // Characters unfit for a file name become "_", and ".." shrinks to a single one. The long
    // caption is cut to 200 characters; with the 23 of the time part and 4 for ".rsf" that makes
    // 227, below the usual limit of 255.
    struct Case {
        std::string caption;
        std::string name;
    } cases[] = {
        {"Disk 0", "Disk 0_11-14-2023 at 22_13_20"},
        {"a/b", "a_b_11-14-2023 at 22_13_20"},
        {"..", "__11-14-2023 at 22_13_20"},
        {std::string(400, 'x'), std::string(200, 'x') + "_11-14-2023 at 22_13_20"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path made(MakeDefaultScanSaveName(c.caption, when));
        EXPECT_EQ(made.filename().string(), c.name);
        EXPECT_EQ(made.parent_path().filename(), "SaveScan");
    }
    // TZ belongs to the whole process, so it is put back, or removed if it was not set before, to
    // keep later tests unaffected.
    if (savedTz) setenv("TZ", savedTz->c_str(), 1);
    else unsetenv("TZ");
    tzset();
}
