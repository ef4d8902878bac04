// Saving a finished scan into a scan-result file and loading it back: the same
// trees, folders and partition come back; a failed save never harms a file
// that was there; a loaded file is matched only with the same disk, and the
// disk-image set it names must be a plain file of a set.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/scan/RecoveryGraph.h"
#include "app/scanresult/FolderListSection.h"
#include "app/scanresult/SavedImageSet.h"
#include "app/scanresult/ScanResultJobs.h"
#include "app/scanresult/ScanResultPath.h"
#include "app/scanresult/ScanResultProgress.h"
#include "carving/RegisterFileSystems.h"
#include "engine/CFileNode.h"
#include "engine/rsf/CRSDataEx.h"
#include "engine/rsf/FileNodeTreeSection.h"
#include "fs/fat/CFATFileProperties.h"
#include "fs/ntfs/NtfsFileProperties.h"
#include "platform/os/BlockDevice.h"
#include "storage/CDiskDevice.h"
#include "storage/IDiskProvider.h"
#include "tests/app/AppCoreSupport.h"
#include "tests/app/ScanResultSupport.h"
#include "tests/storage/imageset/ImageSetBuilder.h"
#include "storage/IStorageDevice.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

using namespace scanresulttest;

// The fixture holds two graphs with a browser each: saved_ is filled as after a finished scan,
// loaded_ starts empty. A test exports from the first and imports into the second, so nothing can
// reach loaded_ except through the file.
class ScanResultFile : public testing::Test {
protected:
    static void SetUpTestSuite() { RegisterFileSystems(); }

    // gtest runs this before each test, and the failed-save test also calls it by hand to undo
    // what a case spoiled. It may therefore set the target and saveRoots again, but must not build
    // new trees: trees_ is made once, with the fixture.
    void SetUp() override {
        // The sector is laid out like a master boot record.
        // ALoadedScanMatchesOnlyTheDiskItCameFrom changes single bytes in these areas, so the
        // offsets here and there belong together.
        disk_->bytes[0] = 0xEB;  // boot code
        disk_->bytes[440] = 0x12;  // disk signature
        disk_->bytes[446] = 0x80;  // partition table
        disk_->bytes[510] = 0x55;
        disk_->bytes[511] = 0xAA;
        entry_ = MakeEntry();
        saved_.SetResultTree(&browser_);
        saved_.AddScanPartition(&entry_, 0);
        saved_.AddScanFolder("/media/Stick/Photos");
        saved_.AddScanFolder("/home/me/Ünïcode dir");
        // The writer gets its trees from this list; emptying it is how one case below makes the
        // save fail.
        browser_.saveRoots = trees_;
        loaded_.SetResultTree(&loadedBrowser_);
    }
    // The roots are plain pointers that the fixture owns, and deleting a root frees the whole tree
    // below it.
    void TearDown() override {
        for (CFileNode* root : trees_) DeleteFileNodeTree(root);
    }

    PartitionEntry MakeEntry() {
        PartitionEntry e;
        e.fileSystemType = FsType::kNtfs;
        e.label = "System";
        // The extent starts at sector 2048, the value the round-trip test looks for in the loaded
        // target. The device takes a bare pointer to provider_, so entries made here must not
        // outlive the fixture.
        e.extents.push_back({2048, 40960, std::make_shared<CDiskDevice>(0, &provider_)});
        e.device = e.extents[0].disk;
        return e;
    }

    // The enumerated partitions an import sees: a row of kind 2 first (never
    // matched), then the same partition as enumerated now.
    ImportPartitionSource Enumerated() {
        // Entries are built anew at each call, with new devices over the same provider, so an
        // import sees disk_ as it is at that moment and not as it was when the scan was saved. The
        // lambda captures the fixture and must not outlive it.
        return [this](IDIRBuildCallback&) {
            PartitionEntry unmatched = MakeEntry();
            // Everything but the kind equals the row after it, so only entryKind can tell the two
            // apart.
            unmatched.entryKind = 2;
            return std::vector<PartitionEntry>{unmatched, MakeEntry()};
        };
    }

    static ScanDriverOptions Options() {
        ScanDriverOptions o;
        o.reportUsage = [](int, std::int64_t) {};
        return o;
    }

    qvtest::TempDir dir_{"rsf"};
    // Shared with provider_, so tests change the disk by writing into this object; pointing disk_
    // at another one would leave the provider on the old disk.
    std::shared_ptr<MemoryDisk> disk_ = std::make_shared<MemoryDisk>();
    // Declared before entry_ and the graphs, so it is destroyed after them and their devices never
    // point to a dead provider.
    MemoryDiskProvider provider_{disk_};
    PartitionEntry entry_;
    std::vector<CFileNode*> trees_ = MakeResultTrees();
    KeepingBrowser browser_;
    KeepingBrowser loadedBrowser_;
    RecoveryGraph saved_{Options()};
    RecoveryGraph loaded_{Options()};
};

TEST_F(ScanResultFile, LoadingASavedScanShowsTheSameTreesFoldersAndPartition) {
    const std::string path = (dir_.path() / "Scan Of Stick.RSF").string();
    ScanResultProgress saving;
    // With nullptr as the second argument the trees can only come through the browser that SetUp
    // set on saved_.
    ASSERT_TRUE(ExportScanResult(path, nullptr, saved_, saving));
    EXPECT_EQ(saving.Percent(), 100);

    ScanResultProgress loading;
    ASSERT_TRUE(ImportScanResult(path, loaded_, loading, Enumerated()));
    // The loaded nodes are new objects, so the trees are compared by their listings and not by
    // pointer.
    EXPECT_EQ(Listing(loadedBrowser_.shown), Listing(trees_));
    // The two roots here and the five files below are what MakeResultTrees builds; a change to
    // that helper must be followed here.
    EXPECT_EQ(loaded_.GetRootNodes().size(), 2u);
    EXPECT_EQ(loaded_.GetScanMode(), kModeLoadedResults);
    EXPECT_EQ(loaded_.GetFoundFiles(), 5);

    const std::vector<std::string> folders{"/media/Stick/Photos", "/home/me/Ünïcode dir"};
    // Both the order of the folders and the bytes of the non-ASCII name must survive the trip.
    EXPECT_EQ(loadedBrowser_.folderFilters, folders);
    const auto target = loaded_.GetScanTarget();
    ASSERT_TRUE(target.has_value());
    ASSERT_EQ(target->extents.size(), 1u);
    EXPECT_EQ(target->extents[0].firstSector, 2048);
    EXPECT_NE(target->extents[0].disk, nullptr) << "the scan target is the enumerated row with its disk";
}

TEST_F(ScanResultFile, AFailedOrCancelledSaveLeavesTheExistingFileAsItWas) {
    const fs::path path = dir_.Write("kept.rsf", "an earlier scan");
    struct Case {
        const char* what;
        // Takes the progress because cancelling acts on the object made for that one case; the
        // other two cases reach the fixture through their captured pointer.
        std::function<void(ScanResultProgress&)> spoil;
    } cases[] = {
        {"no scan target", [this](ScanResultProgress&) { saved_.AddScanPartition(nullptr, -1); }},
        {"cancelled", [](ScanResultProgress& p) { p.Cancel(); }},
        {"tree writer fails", [this](ScanResultProgress&) { browser_.saveRoots.clear(); }},
    };
    for (const Case& c : cases) {
        // Must come before spoil. Without it the target removed by the first case would still be
        // missing in the next ones, and they would fail for the wrong reason.
        SetUp();
        ScanResultProgress progress;
        c.spoil(progress);
        EXPECT_FALSE(ExportScanResult(path.string(), &browser_, saved_, progress)) << c.what;
        EXPECT_EQ(qvtest::ReadFileText(path), "an earlier scan") << c.what;
        // The directory held just kept.rsf before the save, so a count of 2 means the writer left
        // its own file beside it.
        int files = 0;
        for ([[maybe_unused]] const auto& f : fs::directory_iterator(dir_.path())) ++files;
        EXPECT_EQ(files, 1) << c.what << ": a temporary file was left behind";
    }
    // A save that succeeds replaces it.
    SetUp();
    // A new object is needed because a cancelled one stays cancelled.
    ScanResultProgress progress;
    EXPECT_TRUE(ExportScanResult(path.string(), &browser_, saved_, progress));
    EXPECT_NE(qvtest::ReadFileText(path), "an earlier scan");
}

TEST_F(ScanResultFile, ALoadedScanMatchesOnlyTheDiskItCameFrom) {
    const std::string path = (dir_.path() / "match.rsf").string();
    ScanResultProgress saving;
    ASSERT_TRUE(ExportScanResult(path, nullptr, saved_, saving));
    // A copy by value of the bytes and the descriptor. Each case assigns it back into *disk_,
    // which keeps the object provider_ shares and stops the changes from adding up.
    const MemoryDisk original = *disk_;
    // Offset 446 + 8 = 454 lies inside the partition table, which covers bytes 446 to 509, and may
    // differ. Byte 1 is boot code and byte 440 starts the disk signature; a change in either must
    // refuse the match, as must another serial number.
    struct Case {
        const char* what;
        std::function<void(MemoryDisk&)> change;
        bool matches;
    } cases[] = {
        {"unchanged", [](MemoryDisk&) {}, true},
        {"partition table changed", [](MemoryDisk& d) { d.bytes[446 + 8] = 0x3F; }, true},
        {"boot code changed", [](MemoryDisk& d) { d.bytes[1] = 0x90; }, false},
        {"disk signature changed", [](MemoryDisk& d) { d.bytes[440] = 0x34; }, false},
        {"another serial number", [](MemoryDisk& d) { d.descriptor.serial = "SER999"; }, false},
    };
    for (const Case& c : cases) {
        *disk_ = original;
        c.change(*disk_);
        // A new graph for each case, so the root count below can only come from this import: two
        // when the disk matches, none when it is refused.
        RecoveryGraph driver(Options());
        KeepingBrowser browser;
        driver.SetResultTree(&browser);
        ScanResultProgress loading;
        EXPECT_EQ(ImportScanResult(path, driver, loading, Enumerated()), c.matches) << c.what;
        EXPECT_EQ(driver.GetRootNodes().size(), c.matches ? 2u : 0u) << c.what;
    }
}

TEST(ScanResultPath, TheExtensionIsRecognisedInAnyCaseAndThePathKeepsItsCase) {
    // Only the end of the path counts: x.rsf.txt does not have the extension and becomes
    // x.rsf.txt.rsf. A bare "rsf" has no dot, so it is a name and becomes rsf.rsf. Nothing already
    // in the path changes case.
    struct Case {
        const char* path;
        bool has;
        const char* completed;
    } cases[] = {
        {"/Data/Scan.rsf", true, "/Data/Scan.rsf"},
        {"/Data/Scan.RSF", true, "/Data/Scan.RSF"},
        {"/Data/Scan.RsF", true, "/Data/Scan.RsF"},
        {"/Data/MyScan", false, "/Data/MyScan.rsf"},
        {"/Data/x.rsf.txt", false, "/Data/x.rsf.txt.rsf"},
        {"/DATA/Upper Case Dir/file", false, "/DATA/Upper Case Dir/file.rsf"},
        {"rsf", false, "rsf.rsf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasScanResultExtension(c.path), c.has) << c.path;
        EXPECT_EQ(WithScanResultExtension(c.path), c.completed) << c.path;
    }
    // Three letters in two cases give eight spellings. Four are checked here, and the brackets and
    // blanks in the patterns also pin the lower-case one to the front of the list and the
    // upper-case one to its end.
    const std::string filter = ScanResultFileFilter("Scan results");
    for (const char* pattern : {"(*.rsf ", " *.RSF)", " *.Rsf ", " *.rSf "})
        EXPECT_NE(filter.find(pattern), std::string::npos) << pattern << " in " << filter;
}

TEST(ScanResultImageSet, OnlyARegularFileNamedLikeASetHeaderIsOpened) {
    qvtest::TempDir dir("imageset");
    // The content is 512 zero bytes and still passes, so the path check goes by name and file
    // type, not by what the header holds.
    const fs::path header = dir.Write("disk.img", std::string(512, '\0'));
    const fs::path part = dir.Write("disk.part0.qzi", std::string(512, '\0'));
    const fs::path list = dir.Write("disk.qzl", "x\r\n");
    const fs::path link = dir.path() / "link.img";
    // The link points to the very file that is accepted, so it is refused for being a link and not
    // for its target.
    fs::create_symlink(header, link);
    const fs::path fifo = dir.path() / "pipe.img";
    // Opening a FIFO for reading normally blocks until a writer appears. The check must refuse it
    // without opening it, or the test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        bool acceptable;
    } cases[] = {
        {header.string(), true},
        {link.string(), false},
        {fifo.string(), false},
        {dir.path().string(), false},
        {"/dev/zero", false},
        {"disk.img", false},
        {part.string(), false},
        {(dir.path() / "DISK.PART12.QZI").string(), false},
        {list.string(), false},
        {(dir.path() / "missing.img").string(), false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAcceptableImageSetHeaderPath(c.path), c.acceptable) << c.path;
        // Only refused paths are handed on: opening must apply the same rule itself and return
        // null, even if the caller did not check first.
        if (!c.acceptable) {
            EXPECT_EQ(OpenSavedImageSet(c.path), nullptr) << c.path;
        }
    }
}

TEST_F(ScanResultFile, AScanOfARefusedImageSetDoesNotLoad) {
    PartitionEntry image;
    image.entryKind = 1;
    image.fileSystemType = FsType::kNtfs;
    const fs::path fifo = dir_.path() / "set.img";
    // The name looks like a set header, so the file type alone is the reason for the refusal.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    image.imageSetPath = fifo.string();
    // Takes away the disk partition SetUp added, leaving the image entry as the only scan target.
    saved_.AddScanPartition(nullptr, -1);
    saved_.AddScanPartition(&image, 0);
    const std::string path = (dir_.path() / "image.rsf").string();
    ScanResultProgress saving;
    // Saving does not look at the image path: the export succeeds, and the refusal comes at the
    // import.
    ASSERT_TRUE(ExportScanResult(path, nullptr, saved_, saving));
    ScanResultProgress loading;
    EXPECT_FALSE(ImportScanResult(path, loaded_, loading, Enumerated()));
    EXPECT_TRUE(loaded_.GetRootNodes().empty());
}

TEST_F(ScanResultFile, AScanOfACompleteImageSetLoadsOnTheReopenedSetAndAnIncompleteOneDoesNot) {
    imageset_test::SetLayout layout;
    layout.type = 0;  // chunks stored
    // Two parts with one chunk each, so the set is incomplete as soon as one part file is gone.
    layout.chunksPerPart = {1, 1};
    // Two chunks of 256 sectors of 512 bytes: 262144 bytes, or 512 sectors, which is the count
    // expected from the reopened device. Each sector is filled with its own number modulo 256.
    imageset_test::Bytes image(2 * 256 * 512);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i / 512);
    const auto set = imageset_test::MakeImageSet(dir_.path(), image, layout);

    PartitionEntry entry;
    entry.entryKind = 1;
    entry.fileSystemType = FsType::kNtfs;
    entry.imageSetPath = set.header.string();
    saved_.AddScanPartition(nullptr, -1);
    saved_.AddScanPartition(&entry, 0);
    const std::string path = (dir_.path() / "set.rsf").string();
    ScanResultProgress saving;
    ASSERT_TRUE(ExportScanResult(path, nullptr, saved_, saving));

    ScanResultProgress loading;
    ASSERT_TRUE(ImportScanResult(path, loaded_, loading, Enumerated()));
    const auto target = loaded_.GetScanTarget();
    ASSERT_TRUE(target.has_value());
    ASSERT_NE(target->device, nullptr);
    EXPECT_EQ(target->device->GetSectorCount(), 512);
    std::vector<std::uint8_t> sector(512);
    // Sector 300 lies in the second chunk, as the first ends at sector 255. Its bytes hold 300 -
    // 256 = 44.
    ASSERT_TRUE(target->device->ReadSectors(sector.data(), 300, 1));
    EXPECT_EQ(sector[0], static_cast<std::uint8_t>(300));
    EXPECT_EQ(Listing(loadedBrowser_.shown), Listing(trees_));

    // The header stays in place and its path is still acceptable, so this import must fail because
    // a part is missing.
    fs::remove(set.parts[1]);
    RecoveryGraph again(Options());
    KeepingBrowser browser;
    again.SetResultTree(&browser);
    ScanResultProgress reloading;
    EXPECT_FALSE(ImportScanResult(path, again, reloading, Enumerated()));
    EXPECT_TRUE(again.GetRootNodes().empty());
}

TEST(ScanResultFolders, TheFolderTextIsCutAtEachSemicolonAndItsTailDropped) {
    // In "/first;/second" the cut after /first yields one folder, and /second is dropped because
    // no semicolon ends it. In ";;/x;;" the empty pieces are skipped and only /x remains.
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> folders;
    } cases[] = {
        {"none", "", {}},
        {"length 1", ";", {}},
        {"two", "/a b;/c;", {"/a b", "/c"}},
        {"second without its semicolon", "/first;/second", {"/first"}},
        {"empty pieces", ";;/x;;", {"/x"}},
    };
    qvtest::TempDir dir("folders");
    for (const Case& c : cases) {
        const std::string path = (dir.path() / "f.rsf").string();
        {
            // The inner block ends the writer's life before the reader opens the same path.
            CRSDataEx writer(CRSData::kWrite);
            ASSERT_TRUE(writer.Open(path.c_str(), 1));
            writer.WriteHeader(RsfFileHeader{.version = 1});
            writer.BeginSection(kRsfFolderPathSection);
            const std::uint32_t n = static_cast<std::uint32_t>(c.text.size());
            // The section begins with the text's length in bytes as four little-endian bytes. Only
            // the lowest is filled in, so a case text must stay below 256 bytes.
            const std::uint8_t length[4] = {static_cast<std::uint8_t>(n), 0, 0, 0};
            writer.Write(length, 4);
            if (n) writer.Write(c.text.data(), n);
            writer.EndSection();
            ASSERT_TRUE(writer.Close());
        }
        CRSDataEx reader(CRSData::kRead);
        ASSERT_TRUE(reader.Open(path.c_str(), 0));
        RsfFileHeader header;
        // The header was written before the section, so it has to be read first to bring the
        // reader to the section.
        ASSERT_TRUE(reader.ReadHeader(header));
        EXPECT_EQ(ReadFolderListSection(reader), c.folders) << c.what;
    }
}

TEST(ScanResultFolders, ALengthBeyondTheSectionFailsWithoutAHugeAllocation) {
    qvtest::TempDir dir("folders-long");
    const std::string path = (dir.path() / "f.rsf").string();
    {
        CRSDataEx writer(CRSData::kWrite);
        ASSERT_TRUE(writer.Open(path.c_str(), 1));
        writer.WriteHeader(RsfFileHeader{.version = 1});
        writer.BeginSection(kRsfFolderPathSection);
        // Little-endian for 0xFFFFFFF0, nearly 4 GiB, while only three bytes of text follow. The
        // reader has to hold the length against the section before it reserves memory.
        const std::uint8_t length[4] = {0xF0, 0xFF, 0xFF, 0xFF};
        writer.Write(length, 4);
        writer.Write("/a;", 3);
        writer.EndSection();
        ASSERT_TRUE(writer.Close());
    }
    CRSDataEx reader(CRSData::kRead);
    ASSERT_TRUE(reader.Open(path.c_str(), 0));
    RsfFileHeader header;
    ASSERT_TRUE(reader.ReadHeader(header));
    EXPECT_THROW(ReadFolderListSection(reader), CRSException);
}

TEST(ScanResultProgressBar, AStepPastTheTotalStopsJustShortOfFull) {
    ScanResultProgress p;
    p.SetTotal(0);
    EXPECT_EQ(p.Total(), 1) << "a zero total is ignored";
    p.SetTotal(100);
    EXPECT_EQ(p.AddProgress(60), 0);
    // 60 + 60 = 120 passes the total of 100, so the value is held at 99: a step that overshoots
    // must not look finished.
    EXPECT_EQ(p.AddProgress(60), 0);
    EXPECT_EQ(p.Done(), 99);
    // Exactly the total is allowed and gives 100, but 250 lies beyond it and brings the value back
    // to 99.
    EXPECT_EQ(p.SetProgress(100), 0);
    EXPECT_EQ(p.Done(), 100);
    EXPECT_EQ(p.SetProgress(250), 0);
    EXPECT_EQ(p.Done(), 99);
    p.SetDone();
    EXPECT_EQ(p.Percent(), 100);
    p.Cancel();
    // After Cancel every call reports -1 where it gave 0 before, so a worker can notice the cancel
    // from the result of its next step. IsCancelled answers -1 too, not 1.
    EXPECT_EQ(p.AddProgress(1), -1);
    EXPECT_EQ(p.SetProgress(1), -1);
    EXPECT_EQ(p.SetDone(), -1);
    EXPECT_EQ(p.IsCancelled(), -1);
}

}  // namespace
