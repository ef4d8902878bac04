#include "wizard/pages/SelDataLostPartitionWnd.h"

#include <algorithm>
#include <utility>

#include "app/ResourceManager.h"
#include "app/enum/EnumCollectPartition.h"
#include "app/scan/RecoveryGraph.h"
#include "app/settings/LanguageSettings.h"
#include "app/skin/QMTMessageBox.h"
#include "platform/os/Log.h"
#include "platform/os/UsageReport.h"
#include "platform/ui/UiThread.h"
#include "storage/CDiskDevice.h"
#include "wizard/pages/LocationSource.h"
#include "wizard/pages/TileTexts.h"
#include "wizard/pages/WizardShared.h"

namespace UiCtrl {

using namespace platform::ui;

namespace {
constexpr int kItemScan = 202;
constexpr int kPollMs = 100;
constexpr int kUsageRefresh = 8456;
constexpr int kUsageTarget = 12290;
}  // namespace

SelDataLostPartitionWnd::SelDataLostPartitionWnd(RecoveryGraph* graph)
    : UiSdkWndBase("DataLostPartition", 0, 0, 0), graph_(graph) {}

SelDataLostPartitionWnd::~SelDataLostPartitionWnd() {
    KillTimer(kPollTimer);
    ForgetWizardWindow(this);
    if (LocationPageWindow == nullptr) LocationScanReady = 0;
}

RecoveryGraph* SelDataLostPartitionWnd::Graph() const {
    return graph_ != nullptr ? graph_ : RecoveryGraph::GetInstance();
}

int SelDataLostPartitionWnd::Create(QWidget* parent, int left, int top, int right, int bottom, unsigned style) {
    UiSdkWndBase::Create(parent, left, top, right, bottom, style);
    // Created hidden stays hidden when the parent is shown later.
    if ((style & WS_VISIBLE) == 0) hide();
    LoadSkinItems("DataLostPartition", this, items_);
    scanButton_ = Item(kItemScan);
    LocationPageWindow = this;
    SetScanEnabled(false);
    hardDisk_.Create(this, 4, kGroupTop, 900, 280, 1);
    hardDisk_.SetKind(kGroupHardDisk);
    lost_.Create(this, 4, 280, 900, 430, 1);
    lost_.SetKind(kGroupLostPartition);
    hardDiskTitle_ = hardDisk_.Title();
    SetTimer(kPollTimer, kPollMs);
    return 0;
}

int SelDataLostPartitionWnd::OnLanguageChanged() {
    for (auto& [id, item] : items_) item->ReloadCaption();
    hardDisk_.Reload();
    lost_.Reload();
    return 0;
}

int SelDataLostPartitionWnd::OnPaint(Canvas& dc) {
    dc.FillRect(Rect{0, 0, width(), height()}, Rgb(255, 255, 255));
    return UiSdkWndBase::OnPaint(dc);
}

LResult SelDataLostPartitionWnd::WindowProc(unsigned msg, WParam wParam, LParam lParam) {
    const LResult result = DefWndProc(msg, wParam, lParam);
    if (msg == WM_COMMAND) return OnCommand(static_cast<int>(LowWord(wParam)), lParam);
    if (msg == kMsgTileSelected)
        OnTileSelected(reinterpret_cast<VolumeItem*>(wParam),
                       reinterpret_cast<SelHardDiskWnd::PartitionContainerWnd*>(lParam));
    return result;
}

void SelDataLostPartitionWnd::SetScanEnabled(bool enabled) {
    if (scanButton_ != nullptr && scanButton_->IsEnabled() != enabled) {
        scanButton_->Enable(enabled);
        update();
    }
    LocationScanReady = enabled ? 1 : 0;
    if (StepBarWindow != nullptr) StepBarWindow->update();
}

int SelDataLostPartitionWnd::OnCommand(int id, LParam) {
    switch (id) {
        case kCmdScan:
            if (DoClickScan() != 0) return -1;
            platform::ui::PostMessage(parentWidget(), WM_COMMAND, static_cast<WParam>(kCmdScan), reinterpret_cast<LParam>(this));
            return 0;
        case kCmdBack:
            platform::ui::PostMessage(parentWidget(), WM_COMMAND, static_cast<WParam>(kCmdBack), reinterpret_cast<LParam>(this));
            return 0;
        case kCmdRefresh: {
            // A list shown while a disk is waited for refreshes at once.
            if (IsPolling() && !tilesShown_) return 0;
            if (GetLocationSource().IsScanRunning()) {
                // The scan reads devices of the present lists: keep them, and
                // enumerate when the page is entered after the scan.
                refreshPending_ = true;
                hardDiskTitle_->SetEnumDone(true);
                WriteLog("%s refresh refused while a scan runs\r\n", "UiCtrl::SelDataLostPartitionWnd::OnCommand");
                return -1;
            }
            refreshPending_ = false;
            // A mount or an unmount elsewhere refreshes the page too: the
            // place chosen is chosen again when it is still there.
            if (selected_ != nullptr) {
                const PartitionEntry* entry = nullptr;
                selected_->GetTarget(&entry, nullptr, nullptr);
                if (entry != nullptr) choiceBeforeRefresh_ = KeyOf(*entry);
            }
            SetScanEnabled(false);
            hardDisk_.Clear();
            lost_.Clear();
            current_ = nullptr;
            selected_ = nullptr;
            system_ = nullptr;
            partitions_.clear();
            lostPartitions_.clear();
            tilesShown_ = false;
            platform::SendUsageEvent(kUsageRefresh);
            update();
            GetLocationSource().StartEnumeration();
            SetTimer(kPollTimer, kPollMs);
            return 0;
        }
        default: return 0;
    }
}

void SelDataLostPartitionWnd::OnTimer(int id) {
    if (id == kPollTimer) TimerProc();
}

void SelDataLostPartitionWnd::TimerProc() {
    ILocationSource& source = GetLocationSource();
    if (source.IsListShown() == 0) {
        hardDiskTitle_->SetEnumDone(false);
        return;
    }
    // The list is shown as soon as it may be; while disks are waited for,
    // it is shown again each time one answers, until the enumeration is done.
    const bool done = source.IsEnumerationDone() != 0;
    const std::uint64_t generation = source.ListGeneration();
    if (done) KillTimer(kPollTimer);
    if (tilesShown_ && generation == shownGeneration_) return;
    hardDiskTitle_->SetEnumDone(true);
    LogRunTo("UiCtrl::SelDataLostPartitionWnd::TimerProc", 1);
    if (tilesShown_) {
        // The place chosen stays chosen among the tiles shown again.
        const PartitionEntry* chosen = nullptr;
        if (selected_ != nullptr) selected_->GetTarget(&chosen, nullptr, nullptr);
        if (chosen != nullptr && !choiceBeforeRefresh_) choiceBeforeRefresh_ = KeyOf(*chosen);
        hardDisk_.Clear();
        lost_.Clear();
        current_ = nullptr;
        selected_ = nullptr;
        system_ = nullptr;
    }
    tilesShown_ = true;
    shownGeneration_ = generation;
    const std::string systemPath = source.SystemMountPath();
    // The rows first, so that the tiles' pointers into them stay valid.
    partitions_ = source.GetPartitionList();
    lostPartitions_ = source.GetLostPartitionList();

    for (const PartitionEntry& entry : partitions_) {
        const TileOrigin origin = OriginOf(entry, false);
        std::string space;
        float used = 0;
        TileFreeSpace(entry, origin, &space, &used);
        const std::string fileSystem = TileFileSystemName(entry.fileSystemType);
        if (origin == TileOrigin::kMounted) {
            const bool isSystem = entry.mountPath == systemPath;
            const int kind = isSystem ? kTileSystemVolume : entry.usb ? kTileUsbVolume : kTileVolume;
            VolumeItem* tile = hardDisk_.AddVolume(TileTitle(entry, origin), fileSystem, space, used, kind, &entry);
            if (isSystem && tile != nullptr) {
                selected_ = tile;
                system_ = tile;
                tile->SetSelected(true);
            }
        } else {
            lost_.AddVolume(TileTitle(entry, origin), fileSystem, space, used, kTileNotMounted, &entry);
        }
    }
    for (const PartitionEntry& entry : lostPartitions_) {
        std::string space;
        float used = 0;
        TileFreeSpace(entry, TileOrigin::kLost, &space, &used);
        VolumeItem* tile = lost_.AddVolume(TileTitle(entry, TileOrigin::kLost),
                                           TileFileSystemName(entry.fileSystemType), space, used, kTileNotMounted,
                                           &entry);
        if (tile != nullptr) tile->SetLostPartition(true);
    }
    // A disk that has not answered yet: a tile that says so, with nothing
    // to scan behind it until it answers.
    waitingShown_ = source.GetWaitingDisks();
    for (const WaitingDisk& disk : waitingShown_)
        lost_.AddVolume(WaitingDiskTitle(disk), "", LoadLangString("DiskWaiting"), 0, kTileNotMounted, nullptr);
    current_ = &hardDisk_;
    RestoreChoice();
    SetScanEnabled(selected_ != nullptr);
    PlaceGroups();
    update();
    LogRunTo("UiCtrl::SelDataLostPartitionWnd::TimerProc", 2);
}

SelDataLostPartitionWnd::PlaceKey SelDataLostPartitionWnd::KeyOf(const PartitionEntry& entry) {
    PlaceKey key;
    key.disk = entry.diskText;
    for (const PartitionExtent& extent : entry.extents)
        key.extents.push_back(
            PlaceExtent{extent.disk ? extent.disk->GetDiskPath() : std::string{}, extent.firstSector, extent.sectorCount});
    key.dynamicVolume = entry.dynamicVolume;
    key.lost = entry.fileSystemType == FsType::kUnallocated;
    if (!key.lost) {
        key.label = entry.label;
        key.fileSystem = entry.fileSystemType;
    }
    return key;
}

void SelDataLostPartitionWnd::RestoreChoice() {
    if (!choiceBeforeRefresh_) return;
    const PlaceKey wanted = *std::exchange(choiceBeforeRefresh_, std::nullopt);
    for (SelHardDiskWnd* group : {&hardDisk_, &lost_}) {
        for (int row = 0; row < group->List()->GetCount(); ++row) {
            VolumeItem* tile = group->List()->Tile(row);
            const PartitionEntry* entry = nullptr;
            if (tile != nullptr) tile->GetTarget(&entry, nullptr, nullptr);
            if (entry == nullptr || !(KeyOf(*entry) == wanted)) continue;
            if (selected_ != nullptr && selected_ != tile) selected_->SetSelected(false);
            selected_ = tile;
            tile->SetSelected(true);
            current_ = group;
            return;
        }
    }
    if (selected_ != nullptr) selected_->SetSelected(false);
    selected_ = nullptr;
    SetScanEnabled(false);
    // Its disk has not answered yet (or a disk that cannot say which it is
    // has not), or the lists changed while they were taken for these tiles:
    // the place is not gone, and is looked for again when the tiles are
    // shown again.
    const auto waitedFor = [&](const WaitingDisk& disk) {
        const auto onIt = [&](const PlaceExtent& e) { return e.diskPath == disk.path; };
        return disk.path.empty() || std::any_of(wanted.extents.begin(), wanted.extents.end(), onIt);
    };
    if (GetLocationSource().ListGeneration() != shownGeneration_ ||
        std::any_of(waitingShown_.begin(), waitingShown_.end(), waitedFor)) {
        choiceBeforeRefresh_ = wanted;
        return;
    }
    // The chosen place went away with its disk: nothing is chosen now.
    ShowMessageBox(this, LoadLangString("LocationGone").c_str(), nullptr, MB_OK | MB_ICONWARNING);
}

int SelDataLostPartitionWnd::OnTileSelected(VolumeItem* tile, SelHardDiskWnd::PartitionContainerWnd* list) {
    SelHardDiskWnd* group = list == hardDisk_.List() ? &hardDisk_ : list == lost_.List() ? &lost_ : nullptr;
    if (group == nullptr || tile == nullptr) return 0;
    // The user's own choice, over one waiting for its disk.
    choiceBeforeRefresh_.reset();
    if (current_ != nullptr && current_ != group) current_->List()->update();
    current_ = group;
    if (selected_ != nullptr && selected_ != tile) selected_->SetSelected(false);
    selected_ = tile;
    selected_->SetSelected(true);
    SetScanEnabled(true);
    group->List()->update();
    return 0;
}

void SelDataLostPartitionWnd::ResetSelection(int) {
    ArrangeGroups();
    if (refreshPending_ && !GetLocationSource().IsScanRunning()) OnCommand(kCmdRefresh, 0);
}

SelDataLostPartitionWnd::GroupHeights SelDataLostPartitionWnd::ShareGroupRoom(int room, int hardDiskTiles,
                                                                             int lostTiles) {
    // A title of 40 pixels and the list, which wants a row more than its
    // tiles (an empty group shows one blank row) to show them all.
    const auto needed = [](int tiles) { return 40 + kTileRow * (std::max(tiles, 1) + 1); };
    const int half = room / 2;
    int hardDisk = std::min(needed(hardDiskTiles), std::max(room - needed(lostTiles), half));
    hardDisk = std::max(hardDisk, std::min(needed(0), room));
    return GroupHeights{hardDisk, room - hardDisk};
}

void SelDataLostPartitionWnd::PlaceGroups() {
    // The groups share the page down to its bottom margin (at least the
    // room of seven rows and a group title).
    constexpr int kBottomMargin = 50;
    const int room = std::max(7 * kTileRow + 100, height() - kGroupTop - kBottomMargin);
    const GroupHeights heights = ShareGroupRoom(room, hardDisk_.List()->GetCount(), lost_.List()->GetCount());
    const int split = kGroupTop + heights.hardDisk;
    hardDisk_.Place(Rect{0, kGroupTop, 900, split});
    lost_.Place(Rect{0, split, 900, kGroupTop + room});
}

void SelDataLostPartitionWnd::ArrangeGroups() {
    PlaceGroups();
    if (selected_ != nullptr) selected_->SetSelected(false);
    selected_ = system_;
    if (system_ != nullptr) system_->SetSelected(true);
    current_ = &hardDisk_;
    SetScanEnabled(selected_ != nullptr);
    hardDisk_.List()->update();
    lost_.List()->update();
}

int SelDataLostPartitionWnd::DoClickScan() {
    ILocationSource& source = GetLocationSource();
    if (selected_ == nullptr || source.IsListShown() == 0 || !tilesShown_ || askingDevice_) return -1;
    RecoveryGraph* graph = Graph();
    graph->AddScanPartition(nullptr, 0);
    const PartitionEntry* entry = nullptr;
    int kind = 0;
    std::string title;
    selected_->GetTarget(&entry, &kind, &title);
    int ready = 0;
    if (entry != nullptr) {
        // The device is asked on a thread of its own: a read of the disk
        // under way (a dying disk takes its time over one) holds it. This
        // thread handles its events meanwhile; the tiles may change, so the
        // choice is taken again afterwards and must still be this device.
        const PartitionEntry asked = *entry;
        askingDevice_ = true;
        platform::ui::RunOffUiThread([&ready, &asked, &source] { ready = source.IsDeviceReady(asked); });
        askingDevice_ = false;
        entry = nullptr;
        if (selected_ != nullptr) selected_->GetTarget(&entry, &kind, &title);
        if (entry == nullptr || entry->device != asked.device) return -1;
    }
    if (entry == nullptr || ready == 0) {
        ShowMessageBox(this, LoadLangString("NotAvalible").c_str(), nullptr, MB_OK);
        return -2;
    }
    // The mount path stands where a drive letter would.
    const std::string place = entry->IsMounted() ? entry->mountPath : std::string(" ");
    graph->AddScanPartition(entry, kind);
    WriteLog("%s SelDataLostPartition %s:\r\n", "UiCtrl::SelDataLostPartitionWnd::DoClickScan", place.c_str());
    platform::SendUsageObjectText(kUsageTarget, ((entry->IsMounted() ? entry->mountPath : "*") + ":").c_str());

    std::string caption;
    if (entry->IsMounted()) {
        caption = LoadLangString("Drive") + " " + place;
    } else {
        const std::string lostWord = LoadLangString("LostDesc");
        const bool lostRow = title.compare(0, lostWord.size(), lostWord) == 0 || CoversWholeDisk(*entry);
        caption = lostRow ? title : LoadLangString("UnknownDrive");
    }
    if (LanguageSettings::GetInstance()->GetLanguage() != 0) caption = " " + place;
    graph->SetCaption(caption);
    graph->SetScanChoice(current_ == &lost_ ? 1 : 0);
    return 0;
}

}  // namespace UiCtrl
