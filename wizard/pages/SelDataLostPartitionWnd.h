// The location page: where the lost files were. It polls the disk
// enumeration, fills the hard-disk group (mounted volumes) and the
// lost-partition group (volumes that are not mounted and lost partitions),
// keeps one tile selected, and on Scan hands the target, a caption and the
// scan choice to the scan driver before asking the main dialog to go on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/enum/DiskRound.h"
#include "app/skin/UiSdkWndBase.h"
#include "storage/collection/PartitionEntry.h"
#include "wizard/pages/SelHardDiskWnd.h"

class RecoveryGraph;

namespace UiCtrl {

class SelDataLostPartitionWnd : public UiSdkWndBase {
public:
    explicit SelDataLostPartitionWnd(RecoveryGraph* graph = nullptr);
    ~SelDataLostPartitionWnd() override;

    int Create(QWidget* parent, int left, int top, int right, int bottom, unsigned style) override;
    int OnLanguageChanged() override;
    LResult WindowProc(unsigned msg, WParam wParam, LParam lParam) override;
    // The base's painting on a white window: it leaves the edge pixels alone.
    int OnPaint(Canvas& dc) override;

    // 202 Scan, 201 Back, 203 Refresh. Scan returns -1 when nothing was handed
    // over; Refresh returns -1 when a scan runs (it would pull its devices away).
    int OnCommand(int id, LParam lParam);
    int OnTileSelected(VolumeItem* tile, SelHardDiskWnd::PartitionContainerWnd* list);
    // Entering the page with Next: groups placed, the system volume selected.
    void ResetSelection(int unused = 0);
    // 0 when the target went to the scan driver, -1 without a selection or
    // enumeration, -2 when the device does not answer.
    int DoClickScan();

    bool IsPolling() const { return HasTimer(kPollTimer); }
    SelHardDiskWnd& HardDiskGroup() { return hardDisk_; }
    SelHardDiskWnd& LostGroup() { return lost_; }
    SelHardDiskWnd* CurrentGroup() const { return current_; }
    VolumeItem* SelectedTile() const { return selected_; }
    VolumeItem* SystemTile() const { return system_; }
    UiItem* ScanButton() const { return scanButton_; }

    // Heights of the two groups (title and list) in the room they share: a
    // group that needs less than half leaves the rest to the other one.
    struct GroupHeights {
        int hardDisk, lost;
    };
    static GroupHeights ShareGroupRoom(int room, int hardDiskTiles, int lostTiles);

    // What tells a place on a disk from every other one across enumerations
    // (a mount or an unmount leaves it as it was): the disk's description,
    // the extents with the disk each lies on (two disks of one make hold
    // places with the same sectors), the kind of row, and the label and file
    // system of a partition (a lost one is renumbered by each enumeration).
    struct PlaceExtent {
        std::string diskPath;
        std::int64_t firstSector = 0;
        std::int64_t sectorCount = 0;
        friend bool operator==(const PlaceExtent&, const PlaceExtent&) = default;
    };
    struct PlaceKey {
        std::string disk;
        std::string label;
        FileSystemTypeCode fileSystem = FsType::kUnknown;
        std::vector<PlaceExtent> extents;
        bool dynamicVolume = false;
        bool lost = false;
        friend bool operator==(const PlaceKey&, const PlaceKey&) = default;
    };
    static PlaceKey KeyOf(const PartitionEntry& entry);

protected:
    void OnTimer(int id) override;

private:
    static constexpr int kPollTimer = 1;
    static constexpr int kGroupTop = 30;

    void TimerProc();
    void ArrangeGroups();
    // The groups placed by ShareGroupRoom from their tile counts.
    void PlaceGroups();
    void SetScanEnabled(bool enabled);
    // After an enumeration: the place chosen before it is selected again
    // when it is still there; otherwise the choice is gone, and the user is
    // told.
    void RestoreChoice();
    RecoveryGraph* Graph() const;

    SelHardDiskWnd hardDisk_;
    SelHardDiskWnd lost_;
    SelHardDiskWnd* current_ = nullptr;
    VolumeItem* selected_ = nullptr;
    SelHardDiskWnd::TitleItemWnd* hardDiskTitle_ = nullptr;
    UiItem* scanButton_ = nullptr;
    VolumeItem* system_ = nullptr;
    RecoveryGraph* graph_;
    // The rows the tiles stand for; replaced only after the tiles are gone.
    std::vector<PartitionEntry> partitions_;
    std::vector<PartitionEntry> lostPartitions_;
    // A refresh refused during a scan, done when the page is entered again.
    bool refreshPending_ = false;
    // The chosen device is being asked whether it is there (off this thread).
    bool askingDevice_ = false;
    // The place selected when a refresh began, until its tiles are back.
    std::optional<PlaceKey> choiceBeforeRefresh_;
    std::vector<WaitingDisk> waitingShown_;  // the disks the tiles shown wait for
    // The tiles stand for the lists of this generation of the source.
    bool tilesShown_ = false;
    std::uint64_t shownGeneration_ = 0;
};

}  // namespace UiCtrl
