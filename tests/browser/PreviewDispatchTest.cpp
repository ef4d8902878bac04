// The preview dispatch: the refusals (size 0, encrypted, over the size limit
// when the size is known), a missing device, a recovery that fails (its
// message, no dialog, nothing left in the private temporary folder), a
// running scan held for the preview and let go afterwards while a scan the
// user paused stays paused, and a folder row that never reaches a recovery.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "ListTestSupport.h"
#include "app/scan/IScanProgressSink.h"
#include "app/scan/RecoveryGraph.h"
#include "browser/cache/CFileListData.h"
#include "browser/cache/CTempPathNameSingle.h"
#include "browser/model/FileList_Item.h"
#include "browser/model/IFileSelCtrlSink.h"
#include "browser/preview/CFilePreViewDlg.h"
#include "browser/preview/PreviewDispatch.h"
#include "app/ResourceManager.h"
#include "carving/RegisterCarving.h"
#include "storage/CBasicPartitionDevice.h"
#include "storage/CDiskDevice.h"
#include "storage/CMemoryStorageDevice.h"
#include "storage/DiskSilenceQuestion.h"
#include "platform/os/Paths.h"
#include "tests/app/RecordingPrompts.h"
#include "tests/browser/GuessedFileVolume.h"
#include "tests/storage/FakeDisk.h"
#include "tests/storage/ScopedDiskTimes.h"

using namespace FileSelCtrl;
namespace fs = std::filesystem;

namespace {

// What the message boxes said, in order.
class TextPrompts : public apptest::RecordingPrompts {
public:
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const Box& b : boxes) out.push_back(b.text);
        return out;
    }
};

// Properties whose size is not marked valid.
class UnsizedProperties : public listtest::FileProperties {
public:
    using FileProperties::FileProperties;
    int GetValidFieldMask() const override { return 0x7F & ~kValidSize; }
};

const std::string kCanNot = "Cannot preview this file.";
const std::string kEncrypted = "Cannot preview encrypted file.";
const std::string kTooLarge = "The file is too big to preview. (Max size: 100M)";

TEST(PreviewDispatch, RefusalsComeInTheirOrderWithTheirTexts) {
    struct Case {
        const char* what;
        std::int64_t size;
        std::uint16_t attributes;
        bool sizeKnown;
        std::string message;  // empty: previewable
    };
    const Case cases[] = {
        {"empty file", 0, 0, true, kCanNot},
        {"encrypted", 10, kAttrEncrypted, true, kEncrypted},
        {"encrypted before too large", 200000000, kAttrEncrypted, true, kEncrypted},
        {"exactly 100 MiB", 104857600, 0, true, ""},
        {"one byte more", 104857601, 0, true, kTooLarge},
        {"size not known", 500000000, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextPrompts prompts;
        listtest::RecordPtr node(CFileNode::Create().release());
        node->SetProperties(c.sizeKnown
                                ? FilePropertiesRef(platform::MakeRef<listtest::FileProperties>("f.bin", c.size, c.attributes))
                                : platform::MakeRef<UnsizedProperties>("f.bin", c.size, c.attributes));
        EXPECT_EQ(CheckPreviewable(nullptr, node.get()), c.message.empty());
        EXPECT_EQ(prompts.Texts(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        if (!c.message.empty()) {
            EXPECT_EQ(prompts.boxes.front().caption, "Quarvelton Data Recovery");
            EXPECT_EQ(prompts.boxes.front().flags, 0x40);  // information icon, OK
        }
    }
    TextPrompts prompts;
    listtest::RecordPtr bare(CFileNode::Create().release());
    EXPECT_FALSE(CheckPreviewable(nullptr, bare.get()));
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{kCanNot});
}

// The host page: a device or none, and the pause going to a scan driver.
class HostSink : public IFileSelCtrlSink {
public:
    void OnSelectionChanged(bool) override {}
    void OnSearchClosed() override {}
    IStorageDevice* GetScanDevice(IStorageDevice*& d) override { return d = device; }
    int RecoverFile(CFileNode*) override { return 0; }
    void PauseScanForPreview(bool pause) override {
        pauses.push_back(pause);
        if (graph) graph->PauseScan(pause);
    }
    bool IsScanPausedForPreview() const override { return graph && graph->IsPausedForPreview(); }
    IStorageDevice* device = nullptr;
    RecoveryGraph* graph = nullptr;
    std::vector<bool> pauses;
};

// The progress strip as the scan driver sees it: its state and what it was told.
class Strip : public IScanProgressSink {
public:
    int OnProgress(const ProgressRecord*) override { return 0; }
    void WaitWhilePaused() override {}
    bool IsStopped() override { return false; }
    int GetState() override { return state; }
    int OnScanFinished() override { return 0; }
    void DoPause() override {
        ++paused;
        state = kProgressPaused;
    }
    void DoContinue() override {
        ++continued;
        state = kProgressActive;
    }
    int state = kProgressActive;
    int paused = 0, continued = 0;
};

std::vector<fs::path> TempFiles() {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(CTempPathNameSingle::GetInstance().Folder(), ec)) out.push_back(e.path());
    return out;
}

class DialogCount {
public:
    DialogCount() {
        SetPreviewDialogRunner([this](CFilePreViewDlg&) { ++opened; });
    }
    ~DialogCount() { SetPreviewDialogRunner({}); }
    int opened = 0;
};

TEST(PreviewDispatch, WithoutADeviceNothingIsRecoveredOrPaused) {
    TextPrompts prompts;
    DialogCount dialogs;
    HostSink sink;
    listtest::RecordPtr file = listtest::MakeFile("notes.txt", 100);
    RowRef row = RowRef::Adopt(new FileList_Item(file.get(), nullptr));
    PreviewFile(PreviewHost{nullptr, &sink}, row.get());
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{kCanNot});
    EXPECT_TRUE(sink.pauses.empty());
    EXPECT_EQ(dialogs.opened, 0);
}

TEST(PreviewDispatch, AFailedRecoveryShowsItsMessageLeavesNoCopyAndLetsTheScanGo) {
    struct Case {
        const char* what;
        int stripState;
        int paused, continued;
    };
    // The record has no file system behind it: the writer cannot place its
    // clusters (as when the device reads no more) and fails.
    const Case cases[] = {
        {"running scan", kProgressActive, 1, 1},
        {"scan paused by the user", kProgressPaused, 0, 0},
        {"no scan", kProgressIdle, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextPrompts prompts;
        DialogCount dialogs;
        Strip strip;
        strip.state = c.stripState;
        RecoveryGraph graph{ScanDriverOptions{}};
        graph.SetProgressSink(&strip, nullptr);
        listtest::ZeroDevice device;
        HostSink sink;
        sink.device = &device;
        sink.graph = &graph;
        listtest::RecordPtr file = listtest::MakeFile("notes.txt", 100);
        RowRef row = RowRef::Adopt(new FileList_Item(file.get(), nullptr));
        const std::vector<fs::path> before = TempFiles();
        PreviewFile(PreviewHost{nullptr, &sink}, row.get());
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{kCanNot});
        EXPECT_EQ(dialogs.opened, 0);
        EXPECT_EQ(sink.pauses, (std::vector<bool>{true, false}));
        EXPECT_EQ(strip.paused, c.paused);
        EXPECT_EQ(strip.continued, c.continued);
        EXPECT_EQ(strip.state, c.stripState);
        EXPECT_EQ(graph.IsPausedForPreview(), 0);
        EXPECT_EQ(TempFiles(), before) << "a temporary copy was left behind";
        graph.SetProgressSink(nullptr, nullptr);
    }
}

// The copy the preview writes is the file's whole bytes: the writer checks
// those of a file whose place is guessed, and what they said becomes the
// file's mark, told to the host (the right view draws it anew). Bytes no
// check can settle, or a place its records state, leave the mark as it is.
TEST(PreviewDispatch, TheCopyOfAGuessedFileSetsItsMark) {
    RegisterCarving();  // the writer's check is the carving's
    const std::vector<std::uint8_t> madePng = browsertest::MadePng(24, 16, Qt::darkRed);
    const std::string png(madePng.begin(), madePng.end());
    const std::string text(3000, 'x');
    struct Case {
        const char* what;
        std::string bytes;
        bool guessed;
        bool told;
    } cases[] = {
        {"guessed, a PNG under a text name", png, true, true},
        {"guessed, bytes of no checked format", text, true, false},
        {"its records state its place", png, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextPrompts prompts;
        DialogCount dialogs;
        browsertest::GuessedFileVolume made("notes.txt", c.bytes, c.guessed);
        CMemoryStorageDevice device(made.disk);
        HostSink sink;
        sink.device = &device;
        writer_test::FakeFile* file = made.file;
        CFileNode* record = made.record;
        RowRef row = RowRef::Adopt(new FileList_Item(record, nullptr));
        std::vector<CFileNode*> told;
        PreviewFile(PreviewHost{nullptr, &sink, [&](CFileNode* node) { told.push_back(node); }}, row.get());
        EXPECT_EQ(dialogs.opened, 1) << "the copy was shown";
        EXPECT_EQ(file->GetClusterDoubt().contentRan, c.told);
        EXPECT_EQ(told, c.told ? std::vector<CFileNode*>{record} : std::vector<CFileNode*>{});
        if (c.told) {
            EXPECT_EQ(file->GetClusterDoubt().content.verdict, ContentVerdict::kWhole);
            EXPECT_EQ(file->GetClusterDoubt().content.format, "PNG");
        }
    }
}

// The text of `key` in the language file of the source tree.
std::string SourceText(const char* key) {
    platform::SetProgramDirForTests(QV_SOURCE_DIR);
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    platform::SetProgramDirForTests({});
    return LoadLangString(key);
}

// A photo whose place is guessed, on a fake disk of 4096 sectors.
struct PhotoOnFakeDisk {
    explicit PhotoOnFakeDisk(const std::vector<std::uint8_t>& png) : made("photo.png", png, false) {}
    browsertest::GuessedFileVolume made;
    std::shared_ptr<storage_test::FakeDiskState> state = [this] {
        auto disk = std::make_shared<storage_test::FakeDiskState>();
        disk->sizeBytes = 4096 * 512;
        disk->image = std::make_shared<const std::vector<std::uint8_t>>(made.disk);
        return disk;
    }();
    storage_test::FakeDiskProvider provider{state};
    CDiskDevice disk{0, &provider};
};

// The question whether a silent disk is asked again, as the window puts it:
// asked by the thread whose read met the silence, which waits for the
// answer; the test answers (try no more) when it is done. Without an answer
// the question ends after a long while, so that a preview that waits for it
// fails the test rather than hanging it.
class HeldQuestion {
public:
    HeldQuestion() : scope_([this] { return Ask(); }) {}
    ~HeldQuestion() { Answer(); }
    HeldQuestion(const HeldQuestion&) = delete;
    HeldQuestion& operator=(const HeldQuestion&) = delete;
    void WaitAsked() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return asked_ > 0; });
    }
    void Answer() {
        {
            std::lock_guard lock(mutex_);
            answered_ = true;
        }
        changed_.notify_all();
    }
    int Asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    bool Open() {
        std::lock_guard lock(mutex_);
        return open_;
    }

private:
    bool Ask() {
        std::unique_lock lock(mutex_);
        ++asked_;
        open_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return answered_; });
        open_ = false;
        return false;
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    int asked_ = 0;
    bool open_ = false;
    bool answered_ = false;
    disk_silence::QuestionScope scope_;
};

// A preview of a file on a disk that is being asked again after it fell
// silent (its question open for another reader, or its own read meeting the
// silence) reads nothing more and waits for nothing: the user-interface
// thread, which must show that question, is back at once and says the disk
// is busy; the question is neither answered nor asked for the preview. A
// disk that answers shows the file.
TEST(PreviewDispatch, APreviewOfADiskBeingAskedAgainSaysItIsBusyAndWaitsForNothing) {
    RegisterCarving();
    const std::string busy = SourceText("PreviewDiskBusy");
    ASSERT_FALSE(busy.empty()) << "the language files beside the tests";
    enum class Disk { kAnswers, kAskedForAnotherReader, kFallsSilentUnderThePreview };
    struct Case {
        const char* what;
        Disk disk;
    };
    const Case cases[] = {
        {"a disk that answers", Disk::kAnswers},
        {"its question open for another reader", Disk::kAskedForAnotherReader},
        {"silent when the preview reads it", Disk::kFallsSilentUnderThePreview},
    };
    const std::vector<std::uint8_t> png = browsertest::MadePng(24, 16, Qt::darkBlue);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhotoOnFakeDisk photo(png);
        const auto& state = photo.state;
        CDiskDevice& disk = photo.disk;
        TextPrompts prompts;
        DialogCount dialogs;
        HostSink sink;
        sink.device = &disk;
        RowRef row = RowRef::Adopt(new FileList_Item(photo.made.record, nullptr));
        HeldQuestion question;
        std::thread reader;
        if (c.disk != Disk::kAnswers) state->deadError = EIO;
        if (c.disk == Disk::kAskedForAnotherReader) {
            // Another reader (a scan) reads on until the disk is asked again.
            reader = std::thread([&] {
                std::vector<std::uint8_t> buffer(8 * 512);
                for (std::int64_t s = 64; s < 4096 && question.Asked() == 0; s += 8) disk.ReadSectors(buffer.data(), s, 8);
            });
            question.WaitAsked();
        }
        const std::size_t readsBefore = state->reads.size();
        PreviewFile(PreviewHost{nullptr, &sink}, row.get());
        if (c.disk == Disk::kAnswers) {
            EXPECT_TRUE(prompts.Texts().empty());
            EXPECT_EQ(dialogs.opened, 1) << "the copy was shown";
            EXPECT_EQ(question.Asked(), 0);
            continue;
        }
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{busy});
        EXPECT_EQ(dialogs.opened, 0);
        if (c.disk == Disk::kAskedForAnotherReader) {
            EXPECT_TRUE(question.Open()) << "the preview came back before the question was answered";
            EXPECT_EQ(state->reads.size(), readsBefore) << "the preview read the disk";
            EXPECT_TRUE(sink.pauses.empty()) << "the scan is not held for a preview that reads nothing";
            EXPECT_EQ(question.Asked(), 1);
            question.Answer();
            reader.join();
        } else {
            EXPECT_EQ(question.Asked(), 0) << "the preview's read asked the question meant for a scan";
            EXPECT_FALSE(disk.GetDamageMap()->StoppedAnswering()) << "a preview decides nothing of the disk";
        }
    }
}

// A preview of a file on a disk that holds a read another reader (a scan)
// handed it before the preview: the copy does not wait behind it (past the
// disk's slow-read time, here none), says the disk has not answered, and the
// read is left to its reader; reached through a partition of the disk too.
TEST(PreviewDispatch, APreviewBehindAReadTheDiskHoldsGivesUpAndSaysSo) {
    RegisterCarving();
    const std::string held = SourceText("PreviewDiskHeld");
    ASSERT_FALSE(held.empty()) << "the language files beside the tests";
    const storage_test::ScopedSlowRead slowAtOnce(std::chrono::milliseconds(0));
    const std::vector<std::uint8_t> png = browsertest::MadePng(24, 16, Qt::darkBlue);
    for (const bool throughPartition : {false, true}) {
        SCOPED_TRACE(throughPartition ? "a partition of the disk" : "the disk itself");
        PhotoOnFakeDisk photo(png);
        const auto& state = photo.state;
        CDiskDevice& disk = photo.disk;
        CBasicPartitionDevice partition(&disk, 0, disk.GetSectorCount());
        TextPrompts prompts;
        DialogCount dialogs;
        HostSink sink;
        sink.device = throughPartition ? static_cast<IStorageDevice*>(&partition) : &disk;
        RowRef row = RowRef::Adopt(new FileList_Item(photo.made.record, nullptr));
        // Another reader's read the drive holds.
        state->hold = std::make_shared<storage_test::ReadHold>();
        state->hold->Hold();
        std::thread reader([&] {
            std::vector<std::uint8_t> buffer(8 * 512);
            disk.ReadSectors(buffer.data(), 64, 8);
        });
        ASSERT_TRUE(state->hold->WaitUntil([&] { return state->hold->entered > 0; }));
        PreviewFile(PreviewHost{nullptr, &sink}, row.get());
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{held});
        EXPECT_EQ(dialogs.opened, 0);
        {
            std::lock_guard guard(state->hold->lock);
            EXPECT_EQ(state->hold->left, 0) << "the preview waited for the held read";
        }
        state->hold->Release();
        reader.join();
        EXPECT_FALSE(disk.GetDamageMap()->StoppedAnswering()) << "a preview decides nothing of the disk";
    }
}

TEST(PreviewDispatch, AFolderRowNeverReachesARecovery) {
    TextPrompts prompts;
    DialogCount dialogs;
    HostSink sink;
    listtest::ZeroDevice device;
    sink.device = &device;
    NodeRef folder = NodeRef::Adopt(new listtest::Folder("Pictures"));
    RowRef row = RowRef::Adopt(new FileList_Item(folder.get()));
    PreviewFile(PreviewHost{nullptr, &sink}, row.get());
    EXPECT_TRUE(prompts.Texts().empty());
    EXPECT_TRUE(sink.pauses.empty());
    EXPECT_EQ(dialogs.opened, 0);
}

}  // namespace
