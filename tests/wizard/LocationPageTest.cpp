// The location page over a made-up machine: filling the two groups from the
// enumeration, the system volume preselected, tile captions, the target,
// caption and scan choice handed to the scan driver, refresh, and the list's
// scroll bar.
#include <gtest/gtest.h>

#include "app/enum/EnumCollectPartition.h"

#include "app/ResourceManager.h"
#include "app/enum/SizeTexts.h"
#include "app/scan/RecoveryGraph.h"
#include "app/settings/LanguageSettings.h"
#include "platform/os/CheckedFormat.h"
#include "platform/os/Paths.h"
#include "platform/ui/PumpingWait.h"
#include "storage/CDiskDevice.h"
#include "storage/IDiskProvider.h"
#include "storage/volumes/FileSystemTypes.h"
#include "platform/ui/UiThread.h"
#include "tests/app/HeldDiskSet.h"
#include "tests/storage/FakeDisk.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/pages/SelDataLostPartitionWnd.h"
#include "wizard/pages/TileTexts.h"
#include "wizard/pages/LocationSource.h"
#include "wizard/pages/SelHardDiskWnd.h"
#include "wizard/pages/WizardShared.h"

#include <QFontMetrics>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <functional>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace {

using namespace UiCtrl;
using platform::ui::WS_VISIBLE;
using wiztest::Volume;

// Three mounted volumes (the system one second), one volume that is not
// mounted and one lost partition.
void MakeMachine(wiztest::FakeSource& source) {
    source.partitions = {Volume("Data", "/media/data", FsType::kNtfs), Volume("System", "/", FsType::kExt3),
                         Volume("Stick", "/media/stick", FsType::kFat32, true), Volume("Backup", "", FsType::kExFat)};
    source.lost = {Volume(LoadLangString("LostDesc") + "-1", "", FsType::kUnallocated)};
    source.mounted = {{"/", {"10.00 GB free of 50.00 GB", 80.f}},
                      {"/media/data", {"1.00 GB free of 2.00 GB", 50.f}}};
    // The stick cannot be asked: its row's size is shown instead.
}

// Disks that do not open, named "/dev/sd<b + index>" as the system would.
class StandInDisks : public IDiskProvider {
public:
    std::unique_ptr<platform::IBlockDevice> OpenDisk(int, int* error) override {
        if (error != nullptr) *error = ENODEV;
        return nullptr;
    }
    std::optional<platform::BlockDeviceDescriptor> DescribeDisk(int) override { return std::nullopt; }
    std::optional<std::vector<platform::BlockPartitionSlice>> DiskLayout(int) override { return std::nullopt; }
    std::string DiskPath(int index) override { return "/dev/sd" + std::string(1, static_cast<char>('b' + index)); }
};

struct Page {
    RecoveryGraph graph{ScanDriverOptions{}};
    wiztest::CommandRecorder dialog;
    SelDataLostPartitionWnd page{&graph};

    Page() {
        dialog.resize(904, 600);
        page.Create(&dialog, 2, 70, 898, 598, WS_VISIBLE);
        dialog.show();
    }
    bool WaitFilled() {
        return platform::ui::WaitWhilePumping([&] { return !page.IsPolling(); }, 10000);
    }
    // Clicks the tile of that row in the group.
    void ClickTile(SelHardDiskWnd& group, int row) {
        wiztest::Click(group.List(), wiztest::Centre(group.List()->Tile(row)->GetRect()));
    }
    // The row of the selected tile; null without one.
    const PartitionEntry* Chosen() const {
        const PartitionEntry* entry = nullptr;
        if (page.SelectedTile() != nullptr) page.SelectedTile()->GetTarget(&entry, nullptr, nullptr);
        return entry;
    }
    // A refresh by the page's command, waited for with its notices delivered.
    bool Refresh() {
        if (page.OnCommand(kCmdRefresh, 0) != 0 || !WaitFilled()) return false;
        wiztest::Deliver();
        return true;
    }
};

TEST(LocationPage, FillsGroupsWhenTheEnumerationEndsAndSelectsTheSystemVolume) {
    wiztest::FakeSource source;
    MakeMachine(source);
    source.done = 0;
    Page p;
    // Polling: the title animates and nothing can be scanned.
    platform::ui::WaitWhilePumping([&] { return p.page.HardDiskGroup().Title()->Frame() >= 2; }, 10000);
    EXPECT_TRUE(p.page.IsPolling());
    EXPECT_TRUE(p.page.HardDiskGroup().Title()->IsWaiting());
    EXPECT_EQ(p.page.HardDiskGroup().List()->GetCount(), 0);
    EXPECT_FALSE(p.page.ScanButton()->IsEnabled());
    EXPECT_EQ(p.page.DoClickScan(), -1);

    source.done = 1;
    ASSERT_TRUE(p.WaitFilled());
    EXPECT_FALSE(p.page.HardDiskGroup().Title()->IsWaiting());
    SelHardDiskWnd& disks = p.page.HardDiskGroup();
    SelHardDiskWnd& lost = p.page.LostGroup();
    ASSERT_EQ(disks.List()->GetCount(), 3);
    ASSERT_EQ(lost.List()->GetCount(), 2);
    EXPECT_EQ(disks.Title()->TitleText(), LoadLangString("HardDiskDriver") + " (3)");
    EXPECT_EQ(lost.Title()->TitleText(), LoadLangString("LostDiskDriver") + " (2)");

    struct Tile {
        SelHardDiskWnd* group;
        int row;
        std::string title, fileSystem, freeSpace;
        int kind;
    };
    const std::string lostTitle = LoadLangString("LostDesc") + "-1 ";
    const Tile tiles[] = {
        {&disks, 0, "Data (/media/data:NTFS)", "NTFS", "1.00 GB free of 2.00 GB", kTileVolume},
        {&disks, 1, "System (/:EXT3)", "EXT3", "10.00 GB free of 50.00 GB", kTileSystemVolume},
        {&disks, 2, "Stick (/media/stick:FAT32)", "FAT32", "size of Stick", kTileUsbVolume},
        {&lost, 0, "Backup (*:)", "EXFAT", "size of Backup", kTileNotMounted},
        {&lost, 1, lostTitle, "UNKNOWN", "size of " + LoadLangString("LostDesc") + "-1", kTileNotMounted},
    };
    for (const Tile& t : tiles) {
        SCOPED_TRACE(t.title);
        VolumeItem* tile = t.group->List()->Tile(t.row);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->Title(), t.title);
        EXPECT_EQ(tile->FileSystemText(), t.fileSystem);
        EXPECT_EQ(tile->FreeSpaceText(), t.freeSpace);
        EXPECT_EQ(tile->Kind(), t.kind);
    }
    EXPECT_EQ(p.page.SelectedTile(), disks.List()->Tile(1));
    EXPECT_EQ(p.page.SystemTile(), disks.List()->Tile(1));
    EXPECT_TRUE(disks.List()->Tile(1)->IsSelected());
    EXPECT_EQ(p.page.CurrentGroup(), &disks);
    EXPECT_TRUE(p.page.ScanButton()->IsEnabled());
}

TEST(LocationPage, AGroupTakesTheRoomAnEmptyOrSmallOneLeaves) {
    struct Case {
        int hardDiskTiles, lostTiles, hardDisk, lost;
    };
    const Case cases[] = {
        {0, 4, 110, 235},   // no drives: the lost partitions get the page
        {3, 2, 180, 165},   // both fit
        {10, 0, 235, 110},  // no lost partitions: the drives get the page
        {10, 10, 172, 173}, // both overflow: half each
    };
    for (const Case& c : cases) {
        const auto heights = SelDataLostPartitionWnd::ShareGroupRoom(345, c.hardDiskTiles, c.lostTiles);
        EXPECT_EQ(heights.hardDisk, c.hardDisk) << c.hardDiskTiles << "/" << c.lostTiles;
        EXPECT_EQ(heights.lost, c.lost) << c.hardDiskTiles << "/" << c.lostTiles;
    }

    // No mounted volume and four unmounted ones: all four show without a
    // scroll bar, below an empty drives group.
    wiztest::FakeSource source;
    source.partitions = {Volume("A", "", FsType::kExFat), Volume("B", "", FsType::kExFat), Volume("C", "", FsType::kNtfs),
                         Volume("D", "", FsType::kNtfs)};
    Page p;
    ASSERT_TRUE(p.WaitFilled());
    p.page.ResetSelection(0);
    SelHardDiskWnd::PartitionContainerWnd* lost = p.page.LostGroup().List();
    ASSERT_EQ(lost->GetCount(), 4);
    EXPECT_FALSE(lost->HasScrollBar());
    EXPECT_GE(lost->height(), 4 * kTileRow);
    EXPECT_LE(p.page.HardDiskGroup().List()->height(), 2 * kTileRow);
}

TEST(LocationPage, TilesTellWhichDiskAndWhereInTheirTip) {
    // Two unmounted partitions on two disks of the same make: their tiles
    // name the disk; the tip names it with its description, the first sector
    // and the size.
    StandInDisks provider;
    const auto onDisk = [&](int disk, std::int64_t first) {
        PartitionEntry e = Volume("", "", FsType::kExFat);
        e.diskText = "ACME 1TB";
        e.extents.push_back({first, 2097152, std::make_shared<CDiskDevice>(disk, &provider)});
        return e;
    };
    const PartitionEntry a = onDisk(1, 2048), b = onDisk(2, 206848);
    // Their titles name their disks, so the two read apart.
    EXPECT_NE(TileTitle(a, TileOrigin::kNotMounted), TileTitle(b, TileOrigin::kNotMounted));
    EXPECT_EQ(TileTitle(b, TileOrigin::kNotMounted),
              LoadLangString("LocalDisk") + " (*:) " + platform::FormatChecked(LoadLangString("TileOnDisk"), 2));
    const std::string tipA = TileToolTip(a), tipB = TileToolTip(b);
    EXPECT_NE(tipA, tipB);
    EXPECT_EQ(tipA, platform::FormatChecked(LoadLangString("TileDisk"), 1, "ACME 1TB") + "\n" +
                        platform::FormatChecked(LoadLangString("TileWhere"), 2048LL, FormatSizeText(2097152ULL * 512)));
    EXPECT_NE(tipB.find("206848"), std::string::npos);

    // Pointing at a tile shows its tip.
    wiztest::FakeSource source;
    source.partitions = {a, b};
    Page p;
    ASSERT_TRUE(p.WaitFilled());
    p.page.ResetSelection(0);
    SelHardDiskWnd::PartitionContainerWnd* list = p.page.LostGroup().List();
    ASSERT_EQ(list->GetCount(), 2);
    QTest::mouseMove(list, wiztest::Centre(list->Tile(1)->GetRect()));
    QTRY_COMPARE(list->toolTip().toStdString(), tipB);
}

// Lost partitions are numbered on each disk: rows of two disks with one
// number read apart by their disks, and their tips name the disk as a
// partition's does, never "Disk 1:" with nothing after it.
TEST(LocationPage, LostRowsNameTheirDiskInTitleAndTip) {
    StandInDisks provider;
    std::vector<PartitionEntry> lost;
    AddLostPartitions(std::make_shared<CDiskDevice>(1, &provider), {{2048, 2097152}}, lost);
    AddLostPartitions(std::make_shared<CDiskDevice>(2, &provider), {{2048, 2097152}}, lost);
    ASSERT_EQ(lost.size(), 2u);
    const std::string word = LoadLangString("LostDesc");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const int disk = i + 1;
        EXPECT_EQ(TileTitle(lost[i], TileOrigin::kLost),
                  word + "-1 " + platform::FormatChecked(LoadLangString("TileOnDisk"), disk) + " ");
        const std::string tip = TileToolTip(lost[i]);
        const std::string head = platform::FormatChecked(LoadLangString("TileDisk"), disk, "");
        ASSERT_EQ(tip.rfind(head, 0), 0u) << tip;
        EXPECT_NE(tip.substr(head.size(), 1), "\n") << "the disk's description follows: " << tip;
        EXPECT_EQ(tip.substr(head.size(), lost[i].diskText.size()), lost[i].diskText);
        EXPECT_NE(lost[i].diskText.find_first_not_of(' '), std::string::npos) << "a blank description";
    }
}

TEST(LocationPage, GroupTitlesKeepTheirFontWhateverTheLanguage) {
    // The same texts under another language's index (both use one face):
    // the titles must look the same.
    wiztest::FakeSource source;
    MakeMachine(source);
    Page p;
    ASSERT_TRUE(p.WaitFilled());
    p.page.ResetSelection(0);
    const auto title = [&] { return p.page.HardDiskGroup().Title()->grab().toImage(); };
    const QImage english = title();
    ResourceManager::GetInstance()->SetLanguage(2, "English.dat");
    p.page.OnLanguageChanged();
    const QImage other = title();
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    EXPECT_EQ(english, other);
}

TEST(LocationPage, AnUnlabelledVolumeIsALocalDisk) {
    wiztest::FakeSource source;
    source.partitions = {Volume("", "/", FsType::kNtfs), Volume("", "", FsType::kNtfs)};
    Page p;
    ASSERT_TRUE(p.WaitFilled());
    const std::string local = LoadLangString("LocalDisk");
    ASSERT_FALSE(local.empty());
    EXPECT_EQ(p.page.HardDiskGroup().List()->Tile(0)->Title(), local + " (/:NTFS)");
    EXPECT_EQ(p.page.LostGroup().List()->Tile(0)->Title(), local + " (*:)");
}

// Sets the interface language in the settings for one test.
class InterfaceLanguage {
public:
    explicit InterfaceLanguage(int index) { LanguageSettings::GetInstance()->SetLanguage(index, "English.dat"); }
    ~InterfaceLanguage() { LanguageSettings::GetInstance()->SetLanguage(0, "English.dat"); }
};

TEST(LocationPage, ScanHandsTargetCaptionAndChoiceToTheDriver) {
    struct Case {
        const char* name;
        bool lostGroup;
        int row;
        int language;
        std::string mountPath;  // of the target
        std::string caption;
        int choice;
    };
    const std::string drive = LoadLangString("Drive");
    const std::string lostTitle = LoadLangString("LostDesc") + "-1 ";
    const Case cases[] = {
        {"mounted volume", false, 0, 0, "/media/data", drive + " /media/data", 0},
        {"system volume", false, 1, 0, "/", drive + " /", 0},
        {"volume not mounted", true, 0, 0, "", LoadLangString("UnknownDrive"), 1},
        {"lost partition", true, 1, 0, "", lostTitle, 1},
        {"mounted, other language", false, 0, 2, "/media/data", " /media/data", 0},
        {"lost, other language", true, 1, 2, "", "  ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wiztest::FakeSource source;
        MakeMachine(source);
        InterfaceLanguage language(c.language);
        Page p;
        ASSERT_TRUE(p.WaitFilled());
        SelHardDiskWnd& group = c.lostGroup ? p.page.LostGroup() : p.page.HardDiskGroup();
        p.ClickTile(group, c.row);
        EXPECT_EQ(p.page.SelectedTile(), group.List()->Tile(c.row));
        EXPECT_EQ(p.page.CurrentGroup(), &group);
        EXPECT_EQ(p.page.OnCommand(kCmdScan, 0), 0);
        wiztest::Deliver();
        ASSERT_EQ(p.dialog.Count(kCmdScan), 1);
        const auto target = p.graph.GetScanTarget();
        ASSERT_TRUE(target.has_value());
        EXPECT_EQ(target->mountPath, c.mountPath);
        EXPECT_EQ(p.graph.Caption(), c.caption);
        EXPECT_EQ(p.graph.ScanChoice(), c.choice);
    }
}

TEST(LocationPage, DeviceThatDoesNotAnswerIsRefused) {
    wiztest::FakeSource source;
    MakeMachine(source);
    source.ready = false;
    wiztest::RecordingPrompts prompts;
    Page p;
    ASSERT_TRUE(p.WaitFilled());
    p.graph.SetScanChoice(7);
    EXPECT_EQ(p.page.OnCommand(kCmdScan, 0), -1);
    EXPECT_EQ(p.page.DoClickScan(), -2);
    wiztest::Deliver();
    ASSERT_EQ(prompts.texts.size(), 2u);
    EXPECT_EQ(prompts.texts[0], LoadLangString("NotAvalible"));
    EXPECT_EQ(p.dialog.Count(kCmdScan), 0);
    EXPECT_EQ(p.graph.ScanChoice(), 7);
    EXPECT_FALSE(p.graph.GetScanTarget().has_value());
}

// The machine's devices asked as the program asks them: the disk itself.
struct DiskAskingSource : wiztest::FakeSource {
    int IsDeviceReady(const PartitionEntry& entry) override { return IsPartitionDeviceReady(&entry); }
};

// Scan on a volume of a disk that another reader holds in a read it takes
// its time over (a dying drive retries it): the page's thread handles its
// events while the disk is asked whether it is there, and the scan is
// chosen once the read lets the disk go. Before, the page's thread waited
// for the disk's lock itself and the window froze for the read's length.
TEST(LocationPage, ScanNeverWaitsOnTheWindowsThreadForADiskHeldInARead) {
    struct Hang {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false, holding = false, released = false;
    };
    auto hang = std::make_shared<Hang>();
    auto state = std::make_shared<storage_test::FakeDiskState>();
    state->sizeBytes = 4096 * 512;
    state->badSectors.insert(100);
    // Held until the test lets it go, or for a long while without.
    state->onFailedRead = [hang] {
        std::unique_lock lock(hang->mutex);
        if (hang->released) return;
        hang->entered = hang->holding = true;
        hang->changed.notify_all();
        hang->changed.wait_for(lock, std::chrono::seconds(20), [&] { return hang->released; });
        hang->holding = false;
        hang->released = true;
    };
    storage_test::FakeDiskProvider provider(state);
    auto disk = std::make_shared<CDiskDevice>(0, &provider);
    DiskAskingSource source;
    MakeMachine(source);
    // The system volume, chosen when the page fills, lies on that disk.
    source.partitions[1].device = disk;
    source.partitions[1].extents = {PartitionExtent{0, 4096, disk}};
    Page p;
    ASSERT_TRUE(p.WaitFilled());
    ASSERT_NE(p.Chosen(), nullptr);
    ASSERT_EQ(p.Chosen()->device, disk);

    std::thread reader([&] {
        std::vector<std::uint8_t> buffer(512);
        disk->ReadSectors(buffer.data(), 100, 1);
    });
    {
        std::unique_lock lock(hang->mutex);
        ASSERT_TRUE(hang->changed.wait_for(lock, std::chrono::seconds(20), [&] { return hang->entered; }));
    }
    // An event of the page's thread, handled while the read still holds the
    // disk when that thread is free, lets the read go.
    bool handledWhileHeld = false;
    platform::ui::PostToUiThread([&] {
        {
            std::lock_guard lock(hang->mutex);
            handledWhileHeld = hang->holding;
            hang->released = true;
        }
        hang->changed.notify_all();
    });
    EXPECT_EQ(p.page.DoClickScan(), 0);
    reader.join();
    EXPECT_TRUE(handledWhileHeld) << "the page's thread waited for the disk";
    const auto target = p.graph.GetScanTarget();
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->device, disk);
}

TEST(LocationPage, RefreshEnumeratesAgainButNotWhilePollingOrScanning) {
    wiztest::FakeSource source;
    MakeMachine(source);
    Page p;
    ASSERT_TRUE(p.WaitFilled());

    // A scan reads the listed devices: the lists stay.
    source.scanning = true;
    EXPECT_EQ(p.page.OnCommand(kCmdRefresh, 0), -1);
    EXPECT_EQ(source.starts, 0);
    EXPECT_EQ(p.page.HardDiskGroup().List()->GetCount(), 3);
    EXPECT_FALSE(p.page.HardDiskGroup().Title()->IsWaiting());
    EXPECT_NE(p.page.SelectedTile(), nullptr);
    source.scanning = false;

    // The refresh button of the title bar.
    source.done = 0;
    UiItem* refresh = p.page.HardDiskGroup().Title()->RefreshButton();
    ASSERT_NE(refresh, nullptr);
    p.page.HardDiskGroup().Title()->grab();  // places the button
    wiztest::Click(p.page.HardDiskGroup().Title(), wiztest::Centre(refresh->GetRect()));
    EXPECT_EQ(source.starts, 1);
    EXPECT_TRUE(p.page.IsPolling());
    EXPECT_EQ(p.page.HardDiskGroup().List()->GetCount(), 0);
    EXPECT_EQ(p.page.HardDiskGroup().Title()->TitleText(), LoadLangString("HardDiskDriver") + " (0)");
    EXPECT_EQ(p.page.SelectedTile(), nullptr);
    EXPECT_FALSE(p.page.ScanButton()->IsEnabled());

    // A second refresh while polling is ignored; Back and Next meanwhile
    // leave nothing selected.
    EXPECT_EQ(p.page.OnCommand(kCmdRefresh, 0), 0);
    EXPECT_EQ(source.starts, 1);
    p.page.ResetSelection();
    EXPECT_EQ(p.page.SelectedTile(), nullptr);
    EXPECT_EQ(p.page.DoClickScan(), -1);

    source.partitions.pop_back();
    source.done = 1;
    ASSERT_TRUE(p.WaitFilled());
    EXPECT_EQ(p.page.HardDiskGroup().List()->GetCount(), 3);
    EXPECT_EQ(p.page.LostGroup().List()->GetCount(), 1);
    EXPECT_EQ(p.page.SelectedTile(), p.page.HardDiskGroup().List()->Tile(1));
}

// A tile's click is queued; the tiles are made anew before it arrives (a
// refresh, or a disk that answered): the click names a tile that is gone,
// and changes nothing. A click afterwards chooses as ever.
TEST(LocationPage, AClickOnATileMadeAgainBeforeItArrivesChangesNothing) {
    wiztest::FakeSource source;
    MakeMachine(source);
    wiztest::RecordingPrompts prompts;
    Page p;
    ASSERT_TRUE(p.WaitFilled());
    ASSERT_GT(p.page.LostGroup().List()->GetCount(), 0);
    const auto label = [&] { return p.Chosen() != nullptr ? p.Chosen()->label : std::string("(none)"); };
    const std::string before = label();
    const std::string lost = p.page.LostGroup().List()->Tile(0)->Entry()->label;
    ASSERT_NE(before, lost);
    p.page.LostGroup().List()->Tile(0)->Select();
    ASSERT_TRUE(p.Refresh());
    EXPECT_EQ(label(), before);
    p.ClickTile(p.page.LostGroup(), 0);
    EXPECT_EQ(label(), lost);
    EXPECT_TRUE(prompts.texts.empty());
}

// A mount or an unmount anywhere refreshes the page: the place the user
// chose stays chosen while its disk is there, wherever its tile goes; when
// its disk went away the choice is cleared and the user is told.
TEST(LocationPage, AChoiceOutlivesMountChangesAndGoesOnlyWithItsDisk) {
    const auto onDisk = [](PartitionEntry entry, const char* disk, std::int64_t first) {
        entry.diskText = disk;
        entry.extents.push_back(PartitionExtent{first, 409600, nullptr});
        return entry;
    };
    struct Case {
        const char* what;
        std::function<void(wiztest::FakeSource&)> change;
        bool kept;
        bool mountedAfter;
    } cases[] = {
        {"a stick plugged in and mounted",
         [&](wiztest::FakeSource& s) {
             s.partitions.push_back(onDisk(Volume("New", "/media/new", FsType::kFat32, true), "USB  Stick  USB", 2048));
         },
         true, false},
        {"a volume of another disk unmounted", [](wiztest::FakeSource& s) { s.partitions[0].mountPath.clear(); }, true,
         false},
        {"the chosen volume itself mounted", [](wiztest::FakeSource& s) { s.partitions[3].mountPath = "/media/backup"; },
         true, true},
        {"its disk removed", [](wiztest::FakeSource& s) { s.partitions.erase(s.partitions.begin() + 3); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wiztest::FakeSource source;
        MakeMachine(source);
        for (size_t i = 0; i < source.partitions.size(); ++i)
            source.partitions[i] = onDisk(source.partitions[i], i == 3 ? "Backup  Disk  SATA" : "Main  Disk  SATA",
                                          2048 + static_cast<std::int64_t>(i) * 409600);
        wiztest::RecordingPrompts prompts;
        Page p;
        ASSERT_TRUE(p.WaitFilled());
        p.ClickTile(p.page.LostGroup(), 0);
        const PartitionEntry* chosen = p.Chosen();
        ASSERT_NE(chosen, nullptr);
        ASSERT_EQ(chosen->label, "Backup");

        c.change(source);
        ASSERT_TRUE(p.Refresh());
        const PartitionEntry* after = p.Chosen();
        if (c.kept) {
            ASSERT_NE(after, nullptr);
            EXPECT_EQ(after->label, "Backup");
            EXPECT_EQ(after->IsMounted(), c.mountedAfter);
            EXPECT_EQ(p.page.CurrentGroup(), c.mountedAfter ? &p.page.HardDiskGroup() : &p.page.LostGroup());
            EXPECT_TRUE(prompts.texts.empty());
        } else {
            EXPECT_EQ(after, nullptr) << "the choice is cleared";
            EXPECT_EQ(prompts.texts, std::vector<std::string>{LoadLangString("LocationGone")});
        }
        EXPECT_EQ(p.page.ScanButton()->IsEnabled(), c.kept);
    }
}

// Two disks of one make without a partition table each offer their whole
// length as one region: the same description, the same sectors. The choice
// of one stays on it and goes with it, never to the other disk's region.
TEST(LocationPage, AChosenRegionStaysOnItsOwnDisk) {
    StandInDisks provider;
    const auto wholeDisk = [&](int disk) {
        PartitionEntry e = Volume(LoadLangString("LostDesc") + "-1", "", FsType::kUnallocated);
        e.diskText = "QEMU  HARDDISK  ATA";
        e.extents.push_back({0, 131072, std::make_shared<CDiskDevice>(disk, &provider)});
        return e;
    };
    struct Case {
        const char* what;
        int chosen;   // the row chosen before the refresh
        int removed;  // the disk taken away (-1: none)
        bool kept;
    } cases[] = {
        {"the second disk chosen and taken away", 1, 1, false},
        {"the first disk chosen and taken away", 0, 0, false},
        {"the second disk chosen, the first taken away", 1, 0, true},
        {"the first disk chosen, nothing taken away", 0, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wiztest::FakeSource source;
        source.lost = {wholeDisk(0), wholeDisk(1)};
        wiztest::RecordingPrompts prompts;
        Page p;
        ASSERT_TRUE(p.WaitFilled());
        ASSERT_EQ(p.page.LostGroup().List()->GetCount(), 2);
        p.ClickTile(p.page.LostGroup(), c.chosen);
        const PartitionEntry* chosen = p.Chosen();
        ASSERT_NE(chosen, nullptr);
        const std::string chosenDisk = chosen->extents.at(0).disk->GetDiskPath();

        if (c.removed >= 0) source.lost.erase(source.lost.begin() + c.removed);
        ASSERT_TRUE(p.Refresh());
        const PartitionEntry* after = p.Chosen();
        if (c.kept) {
            ASSERT_NE(after, nullptr);
            EXPECT_EQ(after->extents.at(0).disk->GetDiskPath(), chosenDisk);
            EXPECT_TRUE(prompts.texts.empty());
        } else {
            EXPECT_EQ(after, nullptr) << "the other disk's region is not chosen in its place";
            EXPECT_EQ(prompts.texts, std::vector<std::string>{LoadLangString("LocationGone")});
        }
        EXPECT_EQ(p.page.ScanButton()->IsEnabled(), c.kept);
    }
}

TEST(LocationPage, RefreshRefusedDuringAScanRunsWhenThePageIsEnteredAfterIt) {
    wiztest::FakeSource source;
    MakeMachine(source);
    Page p;
    ASSERT_TRUE(p.WaitFilled());
    source.scanning = true;
    EXPECT_EQ(p.page.OnCommand(kCmdRefresh, 0), -1);
    p.page.ResetSelection();
    EXPECT_EQ(source.starts, 0);
    source.scanning = false;
    p.page.ResetSelection();
    EXPECT_EQ(source.starts, 1);
    EXPECT_TRUE(p.page.IsPolling());
}

TEST(TileList, ScrollBarOnlyWhenTilesOverflow) {
    struct Case {
        int tiles;
        int height;
        bool bar;
    };
    const Case cases[] = {{2, 100, false}, {2, 60, false}, {3, 100, true}, {3, 140, false},
                          {5, 195, true},  {4, 195, false}, {0, 50, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tiles << " tiles in " << c.height << " pixels");
        wiztest::CommandRecorder host;
        SelHardDiskWnd group;
        group.Create(&host, 0, 0, 896, 40, 1);
        group.SetKind(kGroupLostPartition);
        group.Place(Rect{0, 0, 896, 40 + c.height});
        std::vector<PartitionEntry> rows(c.tiles);
        for (int i = 0; i < c.tiles; ++i) group.AddVolume("tile", "NTFS", "", 0, kTileVolume, &rows[i]);
        auto* list = group.List();
        EXPECT_EQ(list->HasScrollBar(), c.bar);
        const int needed = kTileRow * (c.tiles + 1);
        EXPECT_EQ(list->ScrollRangeMax(), std::max(needed, c.height) - kTileRow);
        EXPECT_EQ(group.Title()->TitleText(), LoadLangString("LostDiskDriver") + " (" + std::to_string(c.tiles) + ")");
        // Scroll messages without a bar change nothing.
        list->OnVScroll(1, 0);
        EXPECT_EQ(list->ScrollPosition(), c.bar ? kTileRow : 0);
        group.Clear();
        EXPECT_FALSE(list->HasScrollBar());
        EXPECT_EQ(group.Title()->TitleText(), LoadLangString("LostDiskDriver") + " (0)");
    }
}

TEST(TileList, DoubleClickOnAScrolledListScansTheTileUnderThePointer) {
    wiztest::FakeSource source;
    // More tiles than the page has room for, even with the other group empty.
    for (int i = 0; i < 14; ++i)
        source.partitions.push_back(Volume("V" + std::to_string(i), "/v" + std::to_string(i), FsType::kNtfs));
    Page p;
    ASSERT_TRUE(p.WaitFilled());
    p.page.ResetSelection();
    auto* list = p.page.HardDiskGroup().List();
    ASSERT_TRUE(list->HasScrollBar());
    list->OnVScroll(1, 0);
    list->OnVScroll(1, 0);
    ASSERT_EQ(list->ScrollPosition(), 2 * kTileRow);
    // The fifth tile is drawn two rows higher than its content place.
    const QPoint onScreen = wiztest::Centre(list->Tile(4)->GetRect()) - QPoint(0, 2 * kTileRow);
    wiztest::DoubleClick(list, onScreen);
    EXPECT_EQ(p.page.SelectedTile(), list->Tile(4));
    EXPECT_EQ(p.dialog.Count(kCmdScan), 1);
    ASSERT_TRUE(p.graph.GetScanTarget().has_value());
    EXPECT_EQ(p.graph.GetScanTarget()->mountPath, "/v4");
}

TEST(LocationPage, LanguageSwitchRetitlesLostPartitionsKeepingTheirNumber) {
    wiztest::FakeSource source;
    const std::string oldWord = LoadLangString("LostDesc");
    source.partitions = {Volume("Backup", "", FsType::kExFat)};
    source.lost = {Volume(oldWord + "-1", "", FsType::kFat12), Volume(oldWord + "-2", "", FsType::kFat12)};
    Page p;
    ASSERT_TRUE(p.WaitFilled());
    const std::filesystem::path dir = platform::GetExeDirectory();
    {
        std::ifstream in(dir / "English.dat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The same file with another word for a lost partition.
        const std::string line = "\nLostDesc=";
        const std::size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos);
        text.erase(at + 1, text.find('\n', at + 1) - at);
        std::ofstream(dir / "Other.dat") << text << "LostDesc=Verlorene Partition\n";
    }
    ResourceManager::GetInstance()->SetLanguage(0, "Other.dat");
    p.page.OnLanguageChanged();
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    auto* lost = p.page.LostGroup().List();
    EXPECT_EQ(lost->Tile(0)->Title(), "Backup (*:)");
    EXPECT_EQ(lost->Tile(1)->Title(), "Verlorene Partition-1 ");
    EXPECT_EQ(lost->Tile(2)->Title(), "Verlorene Partition-2 ");
}

// Every file-system name a tile can show, in every language and its font,
// fits the room before the free space, never cut to "UNKN...".
TEST(LocationPage, FileSystemNamesFitTheirColumnInEveryLanguage) {
    const platform::ui::Rect tile{0, 0, 880, 35};
    const platform::ui::Rect column = VolumeItem::FileSystemRect(tile);
    EXPECT_LE(column.right, VolumeItem::FreeSpaceRect(tile).left) << "the name stays clear of the free space";
    const FileSystemTypeCode types[] = {FsType::kUnallocated, FsType::kUnknown, FsType::kExFat, FsType::kFat32,
                                        FsType::kNtfs};
    for (const LanguageInfo& language : kLanguages) {
        SCOPED_TRACE(language.fileName);
        ResourceManager::GetInstance()->SetLanguage(language.index, language.fileName);
        const QFontMetrics metrics(ResourceManager::GetInstance()->GetFont(15, 500, 0));
        for (const FileSystemTypeCode type : types) {
            const std::string name = TileFileSystemName(type);
            EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(name)), column.Width()) << name;
        }
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

// Every row's words whole in every language while the row has room: the
// whole-disk region of a second disk ("Ganzer Datenträger auf Datenträger 1"
// in German) and a mounted volume; the title, the file system and the free
// space each in a column of its own, left of the selection mark.
TEST(LocationPage, RowsAreSizedToTheirWordsInEveryLanguage) {
    StandInDisks provider;
    for (const LanguageInfo& language : kLanguages) {
        SCOPED_TRACE(language.fileName);
        ResourceManager::GetInstance()->SetLanguage(language.index, language.fileName);
        wiztest::FakeSource source;
        PartitionEntry whole = Volume(LoadLangString("LostDesc") + "-1", "", FsType::kUnallocated);
        whole.diskText = "QEMU  HARDDISK  ATA";
        whole.extents.push_back({0, 131072, std::make_shared<CDiskDevice>(1, &provider)});
        source.lost = {whole};
        source.partitions = {Volume("Holiday photos", "/media/photos", FsType::kExFat)};
        source.mounted = {{"/media/photos", {"12.34 GB free of 64.00 GB", 80.0f}}};
        Page p;
        ASSERT_TRUE(p.WaitFilled());
        const QFontMetrics metrics(ResourceManager::GetInstance()->GetFont(15, 500, 0));
        for (SelHardDiskWnd* group : {&p.page.LostGroup(), &p.page.HardDiskGroup()}) {
            ASSERT_EQ(group->List()->GetCount(), 1);
            const VolumeItem& tile = *group->List()->Tile(0);
            SCOPED_TRACE(tile.Title());
            const auto fits = [&](const std::string& text, const platform::ui::Rect& room) {
                return metrics.horizontalAdvance(QString::fromStdString(text)) <= room.Width();
            };
            EXPECT_TRUE(fits(tile.Title(), tile.TitleRect())) << "the title is cut";
            EXPECT_TRUE(fits(tile.FileSystemText(), tile.FileSystemColumn())) << tile.FileSystemText();
            EXPECT_TRUE(fits(tile.FreeSpaceText(), tile.FreeSpaceColumn())) << tile.FreeSpaceText();
            EXPECT_LE(tile.TitleRect().right, tile.FileSystemColumn().left);
            EXPECT_LE(tile.FileSystemColumn().right, tile.FreeSpaceColumn().left);
            EXPECT_LE(tile.FreeSpaceColumn().right, tile.GetRect().right - 70) << "clear of the selection mark";
        }
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

}  // namespace

namespace {

// The page over an enumeration of disks one of which holds every read.
class HeldDiskSource : public wiztest::FakeSource {
public:
    explicit HeldDiskSource(IDiskProvider* disks) : enumerator_(Options(disks)) { enumerator_.StartEnumThread(); }
    int IsEnumerationDone() override { return enumerator_.IsEnumerationDone(); }
    void StartEnumeration() override {
        ++starts;
        enumerator_.StartEnumThread();
    }
    int IsListShown() override { return enumerator_.IsListShown(); }
    std::uint64_t ListGeneration() override { return enumerator_.ListGeneration(); }
    std::vector<WaitingDisk> GetWaitingDisks() override { return enumerator_.GetWaitingDisks(); }
    std::vector<PartitionEntry> GetPartitionList() override { return enumerator_.GetPartitionList(); }
    std::vector<PartitionEntry> GetLostPartitionList() override { return enumerator_.GetLostPartitionList(); }
    int IsDeviceReady(const PartitionEntry& entry) override { return IsPartitionDeviceReady(&entry); }

private:
    static EnumerationOptions Options(IDiskProvider* disks) {
        EnumerationOptions options;
        options.disks.provider = disks;
        options.disks.reportInventory = [](const void*, int) {};
        options.reportUsage = [](int, const std::string&) {};
        options.showListAfter = std::chrono::milliseconds(0);
        return options;
    }
    EnumCollectPartition enumerator_;
};

// The tiles of the lost group: title and the text where free space goes.
std::vector<std::pair<std::string, std::string>> LostTiles(SelDataLostPartitionWnd& page) {
    std::vector<std::pair<std::string, std::string>> tiles;
    for (int row = 0; row < page.LostGroup().List()->GetCount(); ++row)
        tiles.emplace_back(page.LostGroup().List()->Tile(row)->Title(), page.LostGroup().List()->Tile(row)->FreeSpaceText());
    return tiles;
}

// The titles of the lost group's tiles that wait for their disk.
std::vector<std::string> WaitingTiles(SelDataLostPartitionWnd& page) {
    std::vector<std::string> titles;
    for (const auto& [title, text] : LostTiles(page))
        if (text == LoadLangString("DiskWaiting")) titles.push_back(title);
    return titles;
}

// Whether the lost group shows `count` tiles, of which only disk `path`'s waits.
bool OnlyWaitingFor(SelDataLostPartitionWnd& page, int count, const std::string& path) {
    const std::vector<std::string> waiting = WaitingTiles(page);
    return page.LostGroup().List()->GetCount() == count && waiting.size() == 1 &&
           waiting[0].find(path) != std::string::npos;
}

// The row of the lost group's tile whose place lies on disk `path`; -1 without one.
int RowOnDisk(SelDataLostPartitionWnd& page, const std::string& path) {
    for (int row = 0; row < page.LostGroup().List()->GetCount(); ++row) {
        const PartitionEntry* entry = nullptr;
        page.LostGroup().List()->Tile(row)->GetTarget(&entry, nullptr, nullptr);
        if (entry != nullptr && !entry->extents.empty() && entry->extents[0].disk != nullptr &&
            entry->extents[0].disk->GetDiskPath() == path)
            return row;
    }
    return -1;
}

}  // namespace

// A disk that holds a read holds only itself: the page shows the disks that
// answered at once, with that one as waiting, and they can be scanned and
// refreshed meanwhile; once it answers, it is shown too and the choice stays.
TEST(LocationPage, ADiskHoldingAReadIsShownWaitingWhileTheOthersCanBeScanned) {
    apptest::HeldDiskSet disks("/fake/held-page-", 3, 1);
    HeldDiskSource source(&disks);
    wiztest::RecordingPrompts prompts;
    Page p;
    // Two disks offered whole and the waiting one (the others may wait a
    // moment too on a busy machine).
    ASSERT_TRUE(
        platform::ui::WaitWhilePumping([&] { return OnlyWaitingFor(p.page, 3, disks.Path(1)); }, 60000))
        << ::testing::PrintToString(WaitingTiles(p.page));
    EXPECT_EQ(source.IsEnumerationDone(), 0);

    // One that answered is scanned.
    const int row = RowOnDisk(p.page, disks.Path(0));
    p.ClickTile(p.page.LostGroup(), row);
    const PartitionEntry* chosen = p.Chosen();
    ASSERT_NE(chosen, nullptr) << row << ::testing::PrintToString(LostTiles(p.page)) << source.ListGeneration();
    const std::string chosenDisk = chosen->extents.at(0).disk->GetDiskPath();
    EXPECT_EQ(p.page.DoClickScan(), 0) << "a scan waited for the disk holding a read";

    // A refresh is taken at once and shows the same, the choice kept.
    EXPECT_EQ(p.page.OnCommand(kCmdRefresh, 0), 0);
    EXPECT_EQ(source.starts, 1);
    ASSERT_TRUE(
        platform::ui::WaitWhilePumping([&] { return OnlyWaitingFor(p.page, 3, disks.Path(1)) && p.Chosen(); }, 60000))
        << ::testing::PrintToString(WaitingTiles(p.page)) << ::testing::PrintToString(prompts.texts);
    EXPECT_EQ(p.Chosen()->extents.at(0).disk->GetDiskPath(), chosenDisk);

    // The disk answers: it is shown, and the choice stays where it was.
    disks.Release();
    ASSERT_TRUE(p.WaitFilled());
    wiztest::Deliver();
    EXPECT_EQ(source.IsEnumerationDone(), 1);
    EXPECT_EQ(p.page.LostGroup().List()->GetCount(), 3);
    EXPECT_TRUE(WaitingTiles(p.page).empty());
    ASSERT_NE(p.Chosen(), nullptr);
    EXPECT_EQ(p.Chosen()->extents.at(0).disk->GetDiskPath(), chosenDisk);
    EXPECT_TRUE(prompts.texts.empty()) << prompts.texts.front();
}

// A refresh while the chosen place's own disk holds a read: the place is not
// gone, only waited for. Nothing is said, nothing is chosen meanwhile, and
// the place is chosen again once its disk answers. Another choice made
// meanwhile is the one that stays.
TEST(LocationPage, TheChosenPlaceWhoseDiskHoldsAReadIsChosenAgainWhenItAnswers) {
    for (const bool chooseAnother : {false, true}) {
        SCOPED_TRACE(chooseAnother ? "another chosen meanwhile" : "nothing chosen meanwhile");
        apptest::HeldDiskSet disks("/fake/held-choice-", 3, 0);
        disks.Release();
        HeldDiskSource source(&disks);
        wiztest::RecordingPrompts prompts;
        Page p;
        ASSERT_TRUE(p.WaitFilled());
        ASSERT_TRUE(WaitingTiles(p.page).empty());
        p.ClickTile(p.page.LostGroup(), RowOnDisk(p.page, disks.Path(0)));
        ASSERT_NE(p.Chosen(), nullptr);

        disks.Hold();
        EXPECT_EQ(p.page.OnCommand(kCmdRefresh, 0), 0);
        ASSERT_TRUE(
            platform::ui::WaitWhilePumping([&] { return OnlyWaitingFor(p.page, 3, disks.Path(0)); }, 60000))
            << ::testing::PrintToString(WaitingTiles(p.page));
        wiztest::Deliver();
        EXPECT_TRUE(prompts.texts.empty()) << "the place was said to be gone";
        EXPECT_EQ(p.Chosen(), nullptr);
        EXPECT_FALSE(p.page.ScanButton()->IsEnabled());
        if (chooseAnother) p.ClickTile(p.page.LostGroup(), RowOnDisk(p.page, disks.Path(2)));

        disks.Release();
        ASSERT_TRUE(p.WaitFilled());
        wiztest::Deliver();
        ASSERT_TRUE(WaitingTiles(p.page).empty());
        ASSERT_NE(p.Chosen(), nullptr);
        EXPECT_EQ(p.Chosen()->extents.at(0).disk->GetDiskPath(), disks.Path(chooseAnother ? 2 : 0));
        EXPECT_TRUE(prompts.texts.empty());
    }
}
