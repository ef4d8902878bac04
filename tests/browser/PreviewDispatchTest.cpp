// The preview dispatch: the refusals (size 0, encrypted, over the size limit
// when the size is known), a missing device, a recovery that fails (its
// message, no dialog, nothing left in the private temporary folder), a
// running scan held for the preview and let go afterwards while a scan the
// user paused stays paused, and a folder row that never reaches a recovery.
#include <gtest/gtest.h>

#include <filesystem>

#include "ListTestSupport.h"
#include "app/scan/IScanProgressSink.h"
#include "app/scan/RecoveryGraph.h"
#include "browser/cache/CFileListData.h"
#include "browser/cache/CTempPathNameSingle.h"
#include "browser/model/FileList_Item.h"
#include "browser/model/IFileSelCtrlSink.h"
#include "browser/preview/CFilePreViewDlg.h"
#include "browser/preview/PreviewDispatch.h"
#include "carving/RegisterCarving.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/app/RecordingPrompts.h"
#include "tests/browser/GuessedFileVolume.h"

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
