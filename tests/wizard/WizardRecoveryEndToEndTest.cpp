// End to end over real file-system images served as disks through
// QUARVELTON_DISK_IMAGES: NTFS (mkntfs, filled through ntfs-3g), FAT32
// (mkfs.fat and mtools) and exFAT (mkfs.exfat, written byte by byte), each
// with deleted files in nested folders. The disk is enumerated, quick-scanned
// by the engine's controller through the scan driver, the result root is
// checked, and the recovery flow writes everything to a temporary folder
// picked in the target dialog; every deleted file must come back below
// "Recovered data .../<root>/" with its folders, byte for byte (SHA-256).
#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "app/enum/EnumCollectPartition.h"
#include "app/filter/CRecoveryFilter.h"
#include "app/startup/RegisterFileSystems.h"
#include "engine/CFileNode.h"
#include "engine/controller/IRecoveryController.h"
#include "platform/os/BlockDeviceCatalogue.h"
#include "platform/os/Event.h"
#include "platform/os/ByteReader.h"
#include "tests/fs/fat/ExFatTestWriter.h"
#include "tests/fs/ntfs/NtfsQuickTestVolume.h"
#include "tests/wizard/RecoveryTestSupport.h"
#include "tools/qvscan/Sha256.h"
#include "wizard/recovery/ExportResult.h"
#include "wizard/recovery/RecoveryFlow.h"
#include "wizard/recovery/SelExportPathDlg.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct DeletedFile {
    std::string path;  // from the volume's root, '/'-separated
    Bytes content;
};

struct MadeVolume {
    Bytes image;
    std::vector<DeletedFile> deleted;
    std::string skipReason;
};

Bytes Pattern(std::size_t size, unsigned seed) { return ntfstest::PatternBytes(size, seed); }

MadeVolume MakeNtfs() {
    const ntfstest::QuickVolume& v = ntfstest::SharedQuickVolume();
    MadeVolume m;
    m.skipReason = v.skipReason;
    m.image = v.image;
    for (const auto& f : v.files)
        if (f.deleted) m.deleted.push_back({f.path, f.content});
    return m;
}

MadeVolume MakeFat32() {
    MadeVolume m;
    for (const char* tool : {"mkfs.fat", "mmd", "mcopy", "mdel"})
        if (!fat_test::HaveTool(tool)) {
            m.skipReason = std::string(tool) + " not installed";
            return m;
        }
    fat_test::TempDir dir;
    const std::string img = (dir.path() / "fat32.img").string();
    if (fat_test::Run({"mkfs.fat", "-C", "-F", "32", "-s", "1", img, "40000"}) != 0) {
        m.skipReason = "mkfs.fat failed";
        return m;
    }
    for (const char* folder : {"::/Documents", "::/Documents/Letters 2024", "::/Documents/Letters 2024/Old ones",
                               "::/Pictures"})
        if (fat_test::Run({"mmd", "-i", img, folder}) != 0) {
            m.skipReason = "mmd failed";
            return m;
        }
    struct Planned {
        std::string path;
        std::size_t size;
        bool deleted;
    };
    const std::vector<Planned> planned = {
        {"Documents/Kept report.doc", 7000, false},
        {"Documents/Deleted report.doc", 12000, true},
        {"Documents/Letters 2024/Letter to Anna.txt", 900, true},
        {"Documents/Letters 2024/Old ones/First letter ever.txt", 3000, true},
        {"Documents/Letters 2024/Old ones/Kept letter.txt", 1500, false},
        {"Pictures/Holiday picture.jpg", 40000, true},
        {"Top level notes.txt", 600, true},
    };
    unsigned seed = 1;
    for (const Planned& p : planned) {
        const Bytes content = Pattern(p.size, 300 + seed++);
        const fs::path src = dir.path() / "src.bin";
        fat_test::WriteFile(src, content);
        if (fat_test::Run({"mcopy", "-i", img, src.string(), "::/" + p.path}) != 0) {
            m.skipReason = "mcopy failed";
            return m;
        }
        if (p.deleted) m.deleted.push_back({p.path, content});
    }
    for (const DeletedFile& d : m.deleted)
        if (fat_test::Run({"mdel", "-i", img, "::/" + d.path}) != 0) {
            m.skipReason = "mdel failed";
            return m;
        }
    m.image = fat_test::ReadFile(img);
    return m;
}

MadeVolume MakeExFat() {
    MadeVolume m;
    fat_test::TempDir dir;
    fat_test::ExFatTestWriter w(dir, 16);
    if (!w.Ok()) {
        m.skipReason = "mkfs.exfat not installed or failed";
        return m;
    }
    const std::uint32_t docs = w.AddFolder(w.Root(), u"Documents");
    const std::uint32_t letters = w.AddFolder(docs, u"Letters 2024");
    const std::uint32_t old = w.AddFolder(letters, u"Old ones");
    const std::uint32_t music = w.AddFolder(w.Root(), u"Music");
    struct Planned {
        std::uint32_t folder;
        std::u16string name;
        std::string path;
        std::size_t size;
        bool chained;
    };
    const std::vector<Planned> planned = {
        {docs, u"Deleted report.pdf", "Documents/Deleted report.pdf", 9000, false},
        {letters, u"Letter to Anna.txt", "Documents/Letters 2024/Letter to Anna.txt", 700, false},
        {old, u"First letter ever.txt", "Documents/Letters 2024/Old ones/First letter ever.txt", 5000, false},
        {music, u"A song with a rather long name.mp3", "Music/A song with a rather long name.mp3", 30000, false},
    };
    w.AddFile(docs, u"Kept.txt", Pattern(100, 7));
    unsigned seed = 1;
    for (const Planned& p : planned) {
        const Bytes content = Pattern(p.size, 500 + seed++);
        w.AddFile(p.folder, p.name, content, !p.chained);
        if (!w.Delete(p.folder, p.name)) {
            m.skipReason = "deleting an exFAT entry set failed";
            return m;
        }
        m.deleted.push_back({p.path, content});
    }
    m.image = w.Image();
    return m;
}

// The result tree's side of the scan: takes everything, as the browser does.
class AcceptingTree : public IResultBrowser {
public:
    void SetRootCaption(const char*) override {}
    void AddFileNodes(const std::vector<CFileNode*>&, int) override {}
    void AddFileTree(CFileNode*, int) override {}
    void RemoveFileTree(CFileNode*) override {}
    void SetBusy(int) override {}
    void CountFile(CFileNode*) override {}
    void RefreshNode(CFileNode*) override {}
    int AddFileNodesFiltered(const std::vector<CFileNode*>& nodes, std::vector<CFileNode*>& accepted, int) override {
        accepted = nodes;
        return 1;
    }
    int AddFileTreeWithCallback(CFileNode* root, NodeCallback callback, void* user, int deep) override {
        if (deep == 0) return 1;
        std::deque<CFileNode*> queue{root};
        while (!queue.empty()) {
            CFileNode* node = queue.front();
            queue.pop_front();
            if (!callback(node, user)) break;
            for (CFileNode* c = node->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) queue.push_back(c);
        }
        return 1;
    }
    void AddFolderFilter(const char*) override {}
};

// The progress strip's side: never paused, tells when the scan has ended.
class EndWatch : public IScanProgressSink {
public:
    int OnProgress(const ProgressRecord*) override { return 1; }
    int Continued() override { return 1; }
    int GetState() override { return kProgressActive; }
    int OnScanFinished() override {
        finished.Set();
        return 0;
    }
    void DoPause() override {}
    void DoContinue() override {}
    platform::Event finished{true, false};
};

std::string Sha(const Bytes& bytes) {
    qvscan::Sha256 sha;
    sha.Update(bytes.data(), bytes.size());
    return sha.HexDigest();
}

class DiskImagesVariable {
public:
    explicit DiskImagesVariable(const std::string& list) {
        if (const char* old = std::getenv(platform::kDiskImagesVariable)) old_ = old;
        ::setenv(platform::kDiskImagesVariable, list.c_str(), 1);
    }
    ~DiskImagesVariable() {
        if (old_) {
            ::setenv(platform::kDiskImagesVariable, old_->c_str(), 1);
        } else {
            ::unsetenv(platform::kDiskImagesVariable);
        }
    }

private:
    std::optional<std::string> old_;
};

struct Kind {
    const char* name;
    MadeVolume (*make)();
};

class WizardRecovery : public ::testing::TestWithParam<Kind> {};

TEST_P(WizardRecovery, DeletedFilesComeBackWithTheirFoldersByteForByte) {
    const MadeVolume made = GetParam().make();
    if (!made.skipReason.empty()) GTEST_SKIP() << made.skipReason;
    ASSERT_FALSE(made.deleted.empty());
    storage_test::TempDir work;
    const fs::path image = work.path() / "disk.img";
    {
        std::ofstream out(image, std::ios::binary);
        out.write(reinterpret_cast<const char*>(made.image.data()), static_cast<std::streamsize>(made.image.size()));
    }
    DiskImagesVariable disks(image.string());
    RegisterFileSystems();

    // Location: the image's volume, as the location page lists it.
    EnumCollectPartition enumerator;
    enumerator.EnumThread();
    const std::vector<PartitionEntry> rows = enumerator.GetPartitionList();
    ASSERT_EQ(rows.size(), 1u);

    // Scan: every file type, a quick scan of that volume.
    ScanDriverOptions options;
    options.createController = &CreateRecoveryController;
    options.filterFile = std::string(QV_SOURCE_DIR) + "/FileFilter.xml";
    options.shortScanMs = 0;
    options.shortScanPauseMs = 0;
    options.reportUsage = [](int, std::int64_t) {};
    RecoveryGraph graph(options);
    graph.SetFileCategories(kAllCategoriesMask);
    graph.AddScanPartition(&rows[0], 0);
    AcceptingTree tree;
    EndWatch progress;
    graph.SetResultTree(&tree);
    graph.SetProgressSink(&progress, nullptr);
    ASSERT_EQ(graph.DoScan(kModeQuickScan), 0);
    ASSERT_TRUE(progress.finished.Wait(60000)) << "the scan did not end";
    graph.WaitScanThread();
    const std::vector<CFileSystemNode*> roots = graph.GetRootNodes();
    ASSERT_FALSE(roots.empty()) << "nothing found";

    // Results: the root checked with everything below it.
    for (CFileSystemNode* root : roots) {
        if (root->GetCheckState() == kChecked) ToggleCheck(root, 0);
        ToggleCheck(root, 0);
        ASSERT_EQ(root->GetCheckState(), kChecked);
    }

    // Recover to a temporary folder picked in the target dialog.
    storage_test::TempDir target;
    rectest::RecordingShell shell;
    rectest::AnsweringPrompts prompts;
    UiCtrl::RecoveryFlowHost host;
    host.graph = &graph;
    host.folderTreeSources = [&] {
        FolderTreeSources s = DefaultFolderTreeSources();
        s.home = target.path();
        return s;
    };
    UiCtrl::RecoveryFlow flow(host);
    rectest::ModalDriver driver([&](QWidget* w) {
        if (auto* pick = dynamic_cast<SelExportPathDlg*>(w)) {
            pick->OnFolderSelected(target.path().string());
            pick->PostMessage(platform::ui::WM_COMMAND, SelExportPathDlg::kOkButton, 0);
        } else if (auto* result = dynamic_cast<ExportResult*>(w)) {
            result->PostMessage(platform::ui::WM_COMMAND, ExportResult::kOk, 0);
        }
    });
    ASSERT_EQ(flow.OnRecovery(nullptr), platform::ui::IDOK) << (prompts.texts.empty() ? "" : prompts.texts[0]);
    ASSERT_EQ(shell.folders.size(), 1u);
    const fs::path dated = shell.folders[0];
    EXPECT_EQ(dated.parent_path(), target.path());
    EXPECT_EQ(dated.filename().string().rfind("Recovered data ", 0), 0u);

    std::vector<fs::path> rootFolders;
    for (const auto& e : fs::directory_iterator(dated))
        if (e.is_directory()) rootFolders.push_back(e.path());
    ASSERT_FALSE(rootFolders.empty());
    for (const DeletedFile& d : made.deleted) {
        SCOPED_TRACE(d.path);
        bool found = false;
        for (const fs::path& root : rootFolders) {
            const fs::path file = root / d.path;
            if (!fs::is_regular_file(file)) continue;
            found = true;
            EXPECT_EQ(Sha(fat_test::ReadFile(file)), Sha(d.content));
        }
        EXPECT_TRUE(found) << "not below any root folder of " << dated;
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, WizardRecovery,
                         ::testing::Values(Kind{"Ntfs", &MakeNtfs}, Kind{"Fat32", &MakeFat32},
                                           Kind{"ExFat", &MakeExFat}),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
