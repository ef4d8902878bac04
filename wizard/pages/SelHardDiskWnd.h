// One tile group of the location page: a title bar with the group's name and
// tile count (and, for the hard-disk group, the refresh button and the wait
// animation) above a scrolling list of volume tiles. The three parts are one
// piece, so they are declared together; each has its own source file.
#pragma once

#include <QScrollBar>
#include <memory>
#include <string>

#include "app/skin/UiSdkWndBase.h"

struct PartitionEntry;

namespace UiCtrl {

// Group kinds.
inline constexpr int kGroupHardDisk = 1;
inline constexpr int kGroupLostPartition = 2;

// Tile kinds: what a tile stands for, and which icon it shows.
inline constexpr int kTileVolume = 0;
inline constexpr int kTileSystemVolume = 1;
inline constexpr int kTileUsbVolume = 2;
inline constexpr int kTileNotMounted = 3;  // not mounted, or a lost partition

// Height of one tile row.
inline constexpr int kTileRow = 35;

class SelHardDiskWnd {
public:
    // The scrolling list of tiles; the tiles are its items, keyed by row.
    class PartitionContainerWnd : public UiSdkWndBase {
    public:
        class VolumeItem;

        PartitionContainerWnd();
        ~PartitionContainerWnd() override;

        int Create(QWidget* parent, int left, int top, int right, int bottom, unsigned style) override;
        LResult WindowProc(unsigned msg, WParam wParam, LParam lParam) override;
        int OnLButtonDown(WParam wParam, LParam lParam) override;
        int OnLButtonUp(WParam wParam, LParam lParam) override;
        int OnMouseMove(WParam wParam, LParam lParam) override;
        int OnMouseWheel(WParam wParam, LParam lParam) override;
        int OnSize(WParam wParam, LParam lParam) override;
        int OnPaint(Canvas& dc) override;
        int DrawBackground(Canvas& dc) override;
        // A tile's click, posted by the tile with its serial: taken to the
        // page at once when that tile is still one of the list's, dropped when
        // the tiles were made anew meanwhile (its pointer may name another
        // tile by then, or none).
        virtual int OnTileClicked(VolumeItem* tile, std::uint64_t serial);
        virtual int OnDoubleClick(WParam wParam, LParam lParam);

        VolumeItem* AddTile(const std::string& title, const std::string& fileSystem, const std::string& freeSpace,
                            float usedPercent, int kind, const PartitionEntry* entry);
        void RemoveAll();
        int GetCount() const { return static_cast<int>(items_.size()); }
        VolumeItem* Tile(int row) const;
        // The tile with the keyboard focus, else the selected one: its row,
        // or -1.
        int FocusedRow() const;
        // Focuses and selects the tile of the row, scrolled into view.
        bool FocusRow(int row);
        // Sizes the tiles' text columns to their words in the tiles' font
        // (after tiles are added and after a language switch).
        void FitColumns();

        // Scroll messages (SB_ codes); ignored without a scroll bar.
        int OnVScroll(int code, int trackPosition);
        bool HasScrollBar() const { return scrollBar_ != nullptr && !scrollBar_->isHidden(); }
        // The scroll range's upper end (content height - one row).
        int ScrollRangeMax() const { return rangeMax_; }
        int ScrollPosition() const { return scrollPos_; }
        // Drawn part of the window, left of the scroll bar.
        int ClientWidth() const;

    protected:
        // Up and Down move the focus and the selection among the rows.
        void keyPressEvent(QKeyEvent* event) override;

    private:
        // Items are keyed by row + 1: the key 0 means "no item" to the
        // keyboard focus, and the first row takes it too.
        static int KeyOfRow(int row) { return row + 1; }
        LParam ToContent(LParam lParam) const;

        int scrollPos_ = 0;
        int contentHeight_ = 0;
        int rangeMax_ = 0;
        QScrollBar* scrollBar_ = nullptr;  // child of the list
        QImage content_;
    };
    using PartitionContailerWnd = PartitionContainerWnd;  // the design's spelling

    // The title bar: name and count, refresh button, wait animation.
    class TitleItemWnd : public UiSdkWndBase {
    public:
        explicit TitleItemWnd(SelHardDiskWnd* owner);

        int Create(QWidget* parent, int left, int top, int right, int bottom, unsigned style) override;
        LResult WindowProc(unsigned msg, WParam wParam, LParam lParam) override;
        int OnPaint(Canvas& dc) override;
        int DrawBackground(Canvas& dc) override;
        virtual int OnCommand(int id);

        // Waiting while not done; every call moves the animation one frame.
        void SetEnumDone(bool done);
        void UpdateCount(int count);
        int SetKind(int kind);

        int Kind() const { return kind_; }
        bool IsWaiting() const { return waiting_ != 0; }
        int Frame() const { return frame_; }
        const std::string& TitleText() const { return titleText_; }
        UiItem* RefreshButton() const { return refresh_; }
        void SetExpanded(bool expanded) { expanded_ = expanded ? 1 : 0; }

    private:
        int expanded_ = 0;
        std::string titleText_;
        std::string name_;
        int kind_ = 0;
        [[maybe_unused]] SelHardDiskWnd* owner_;
        int waiting_ = 0;
        int frame_ = 0;
        UiItem* refresh_ = nullptr;
        QImage surface_;
    };

    SelHardDiskWnd();
    ~SelHardDiskWnd();
    SelHardDiskWnd(const SelHardDiskWnd&) = delete;
    SelHardDiskWnd& operator=(const SelHardDiskWnd&) = delete;

    // With a title, a 30-pixel title bar at the top and the list below it.
    int Create(QWidget* parent, int left, int top, int right, int bottom, int withTitle);
    // Kind 1 (hard disks) or 2 (lost partitions); -1 for others.
    int SetKind(int kind);
    // A new tile at the end of the list; the title counts it. The entry is
    // borrowed and must outlive the tile.
    PartitionContainerWnd::VolumeItem* AddVolume(const std::string& title, const std::string& fileSystem,
                                                 const std::string& freeSpace, float usedPercent, int kind,
                                                 const PartitionEntry* entry);
    // Texts again after a language switch.
    void Reload();
    // Every tile removed; the title counts 0.
    void Clear();
    // Title bar (40 pixels) and list into the rectangle; an empty one hides both.
    void Place(const Rect& rect);

    TitleItemWnd* Title() { return &title_; }
    PartitionContainerWnd* List() { return &list_; }
    int Kind() const { return title_.Kind(); }

private:
    PartitionContainerWnd list_;
    TitleItemWnd title_{this};
};

// A windowless tile: icon by kind, title, file-system name and free space.
// A press selects it and tells the list.
class SelHardDiskWnd::PartitionContainerWnd::VolumeItem : public UiItem {
public:
    VolumeItem() = default;

    int Draw(Canvas* dc) override;
    int OnMouseLBtnDown(WParam wParam, LParam lParam) override;
    // Where a tile of rectangle `tile` draws its file-system name and its
    // free space when its texts fit the usual columns: the name has the
    // room up to the free space.
    static Rect FileSystemRect(const Rect& tile);
    static Rect FreeSpaceRect(const Rect& tile);
    // The columns of the texts, from the tile's left edge. The list sizes
    // them to the words of its tiles (FitColumns), so a long title in one
    // language is not cut while the row has room.
    struct Columns {
        int titleRight = 240;
        int fileSystemLeft = 290;
        int fileSystemRight = 480;
        int freeSpaceLeft = 490;
        int freeSpaceRight = 690;
        friend bool operator==(const Columns&, const Columns&) = default;
    };
    // The columns for tiles `tileWidth` wide whose widest texts are these:
    // the usual ones when they hold them; else each column as wide as its
    // widest text, the gap before the file system narrowed first, and the
    // title cut only when the row cannot hold all three.
    static Columns FitColumns(int tileWidth, int titleWidth, int fileSystemWidth, int freeSpaceWidth);
    void SetColumns(const Columns& columns) { columns_ = columns; }
    const Columns& GetColumns() const { return columns_; }
    // Where this tile draws its title, its file-system name and its free space.
    Rect TitleRect() const;
    Rect FileSystemColumn() const;
    Rect FreeSpaceColumn() const;
    // Texts again from the entry after a language switch; 1.
    bool ReloadCaption() override;
    // Tab reaches every tile; Space selects it as a click does, Return is
    // the page's (Scan), Up and Down move to the row above or below.
    bool TakesKeyFocus() const override { return true; }
    bool TakesReturn() const override { return false; }
    virtual int Select();
    // Tells this tile from every other one made before or after it.
    std::uint64_t Serial() const { return serial_; }

    void Set(const std::string& title, const std::string& fileSystem, const std::string& freeSpace,
             float usedPercent, int kind, const PartitionEntry* entry);
    void GetTarget(const PartitionEntry** entry, int* kind, std::string* title) const;

    bool IsSelected() const { return selected_ != 0; }
    void SetSelected(bool selected) { selected_ = selected ? 1 : 0; }
    const std::string& Title() const { return title_; }
    const std::string& FileSystemText() const { return fileSystem_; }
    const std::string& FreeSpaceText() const { return freeSpace_; }
    int Kind() const { return kind_; }
    const PartitionEntry* Entry() const { return entry_; }
    // Tiles of lost partitions keep their number through a language switch.
    void SetLostPartition(bool lost) { lost_ = lost; }

private:
    bool lost_ = false;
    Columns columns_;
    int selected_ = 0;
    float usedPercent_ = 0;
    std::string title_;
    std::string freeSpace_;
    std::string fileSystem_;
    int kind_ = 0;
    const PartitionEntry* entry_ = nullptr;
    const std::uint64_t serial_ = NextSerial();
    static std::uint64_t NextSerial();
};

using VolumeItem = SelHardDiskWnd::PartitionContainerWnd::VolumeItem;

}  // namespace UiCtrl
