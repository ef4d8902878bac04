/*
 * Holds and draws one tile of the location page: an icon, a title, a file system and a free-space
 * text, plus a mark when selected. Set fills in ready-made texts and a pointer to the row they
 * came from; ReloadCaption makes the texts again from that row after a language switch. A click
 * ends in Select, which marks the tile and posts a message to the owner. FitColumns works out the
 * text columns, and Draw places the texts by the stored columns_.
 */
#include <algorithm>
#include <array>
#include <atomic>

#include "app/ResourceManager.h"
#include "storage/collection/PartitionEntry.h"
#include "wizard/pages/LocationSource.h"
#include "wizard/pages/SelHardDiskWnd.h"
#include "wizard/pages/TileTexts.h"
#include "wizard/pages/WizardShared.h"

namespace UiCtrl {

using namespace platform::ui;

namespace {

// In Win32 text drawing this keeps an ampersand as it is; without it a label such as "A&B" would
// lose the sign and show an underlined letter.
constexpr unsigned kDtNoPrefix = 0x0800;
constexpr ColorRef kAccent = 0xEEA030;
constexpr ColorRef kSelectedFill = 0xFFFAF0;

// Icons by kind, unselected and selected, and the selection mark; loaded by
// the first tile that draws.
struct TilePictures {
    std::array<PicturePtr, 4> normal;
    std::array<PicturePtr, 4> selected;
    PicturePtr mark;
};

// The local static loads the pictures once, on the first call, and shares them between the tiles.
// Position i in both lists belongs to the tile kind with value i, so the two must keep the same
// order.
const TilePictures& Pictures() {
    static const TilePictures pictures = [] {
        auto* rm = ResourceManager::GetInstance();
        TilePictures p;
        const int normal[4] = {226, 254, 287, 253}, selected[4] = {283, 286, 288, 285};
        for (int i = 0; i < 4; ++i) {
            p.normal[i] = rm->LoadResourceImage(normal[i], kResourceBitmap);
            p.selected[i] = rm->LoadResourceImage(selected[i], kResourceBitmap);
        }
        p.mark = rm->LoadResourceImage(547, kResourceBitmap);
        return p;
    }();
    return pictures;
}

}  // namespace

// Only the pointer to the row is kept, so the row must outlive its use here or be replaced by
// another Set.
void VolumeItem::Set(const std::string& title, const std::string& fileSystem, const std::string& freeSpace,
                     float usedPercent, int kind, const PartitionEntry* entry) {
    title_ = title;
    fileSystem_ = fileSystem;
    freeSpace_ = freeSpace;
    usedPercent_ = usedPercent;
    kind_ = kind;
    entry_ = entry;
}

// Counting starts at 1, so 0 is never a tile's number, and the atomic step keeps two threads from
// getting the same one.
std::uint64_t VolumeItem::NextSerial() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

void VolumeItem::GetTarget(const PartitionEntry** entry, int* kind, std::string* title) const {
    if (entry != nullptr) *entry = entry_;
    if (kind != nullptr) *kind = kind_;
    if (title != nullptr) *title = title_;
}

int VolumeItem::Select() {
    selected_ = 1;
    // Posted, not sent, so the owner acts after the click has been handled. The serial goes with
    // the pointer because an address can be used again by a later tile, while a serial is not.
    platform::ui::PostMessage(owner_, kMsgTileSelected, reinterpret_cast<WParam>(this), static_cast<LParam>(serial_));
    return 0;
}

int VolumeItem::OnMouseLBtnDown(WParam, LParam) { return Select(); }

bool VolumeItem::ReloadCaption() {
    // Without a row there is nothing to make the texts from, so those given to Set stay.
    if (entry_ == nullptr) return true;
    if (lost_) {
        // The new language's words for a lost partition, its number and disk.
        title_ = LostTileTitle(*entry_);
    } else {
        title_ = TileTitle(*entry_, OriginOf(*entry_, false));
    }
    fileSystem_ = TileFileSystemName(entry_->fileSystemType);
    // Worked on as a copy, so the old free-space text stays when neither free space nor size can
    // be told.
    std::string space = freeSpace_;
    if (TileFreeSpace(*entry_, OriginOf(*entry_, lost_), &space, &usedPercent_) == 0) freeSpace_ = space;
    return true;
}

Rect VolumeItem::FileSystemRect(const Rect& r) {
    // A gap of ten pixels before the free space.
    return Rect{r.left + 290, r.top + 7, r.left + 480, r.top + 32};
}

Rect VolumeItem::FreeSpaceRect(const Rect& r) { return Rect{r.left + 490, r.top + 7, r.left + 690, r.top + 32}; }

// Keeps the usual columns while all three texts fit them. Otherwise the file system and free space
// get their measured widths, at least 60 and 100, and the title yields: first the gap after it
// shrinks from 50 to 20, then the title itself, down to 120.
VolumeItem::Columns VolumeItem::FitColumns(int tileWidth, int titleWidth, int fileSystemWidth, int freeSpaceWidth) {
    const Columns usual;
    constexpr int kTitleLeft = 40, kGap = 10, kNarrowGap = 20, kWideGap = 50, kLeastTitle = 120;
    // Room for the selection mark at the tile's right end.
    const int end = tileWidth - 75;
    if (titleWidth <= usual.titleRight - kTitleLeft && fileSystemWidth <= usual.fileSystemRight - usual.fileSystemLeft &&
        freeSpaceWidth <= usual.freeSpaceRight - usual.freeSpaceLeft)
        return usual;
    const int fileSystem = std::max(fileSystemWidth, 60);
    const int freeSpace = std::max(freeSpaceWidth, 100);
    int title = std::max(titleWidth, usual.titleRight - kTitleLeft);
    int gap = kWideGap;
    const auto total = [&] { return kTitleLeft + title + gap + fileSystem + kGap + freeSpace; };
    if (total() > end) gap = kNarrowGap;
    // Example: tile width 775 gives end 700. Widths 500, 50 and 90, with a usual title column
    // narrower than 500, total 760, then 730 with the narrow gap, so the title becomes 700 - 230 =
    // 470 and the free space ends at exactly 700.
    if (total() > end) title = std::max(kLeastTitle, end - (kTitleLeft + gap + fileSystem + kGap + freeSpace));
    Columns c;
    c.titleRight = kTitleLeft + title;
    c.fileSystemLeft = c.titleRight + gap;
    c.fileSystemRight = c.fileSystemLeft + fileSystem;
    c.freeSpaceLeft = c.fileSystemRight + kGap;
    // With the title already at its least width the total can still pass the end; the last column
    // is then cut there, but never to a negative width.
    c.freeSpaceRight = std::max(c.freeSpaceLeft, std::min(c.freeSpaceLeft + freeSpace, end));
    return c;
}

Rect VolumeItem::TitleRect() const { return Rect{rect_.left + 40, rect_.top + 7, rect_.left + columns_.titleRight, rect_.top + 32}; }

Rect VolumeItem::FileSystemColumn() const {
    return Rect{rect_.left + columns_.fileSystemLeft, rect_.top + 7, rect_.left + columns_.fileSystemRight, rect_.top + 32};
}

Rect VolumeItem::FreeSpaceColumn() const {
    return Rect{rect_.left + columns_.freeSpaceLeft, rect_.top + 7, rect_.left + columns_.freeSpaceRight, rect_.top + 32};
}

int VolumeItem::Draw(Canvas* dc) {
    if (dc == nullptr || !visible_) return 0;
    const Rect r = rect_;
    // One pixel inside the frame, so filling it leaves the frame standing. The last 20 pixels on
    // the right belong to neither.
    const Rect inner{r.left + 1, r.top + 1, r.right - 21, r.bottom - 1};
    if (state_ == kStateHover) {
        dc->FillRect(inner, kSelectedFill);
    } else if (state_ == kStatePressed || selected_ != 0) {
        dc->FrameRect(Rect{r.left, r.top, r.right - 20, r.bottom}, kAccent);
        dc->FillRect(inner, kSelectedFill);
    }
    if (selected_ != 0) dc->FillRect(inner, kSelectedFill);

    const TilePictures& pictures = Pictures();
    // A kind outside 0 to 3 is drawn as a plain volume, which keeps the index within the picture
    // arrays.
    const int kind = kind_ >= 0 && kind_ < 4 ? kind_ : kTileVolume;
    ResourceManager::DrawImage(dc, selected_ != 0 ? pictures.selected[kind] : pictures.normal[kind], r.left + 5,
                               r.top + 2, r.left + 35, r.top + 32, Rgb(255, 255, 255));
    if (selected_ != 0)
        ResourceManager::DrawImage(dc, pictures.mark, r.right - 70, r.top + 5, r.right - 40, r.bottom,
                                   Rgb(255, 255, 255));

    const QFont oldFont = dc->SelectFont(ResourceManager::GetInstance()->GetFont(15, 500, 0));
    const ColorRef oldColour = dc->SetTextColor(Rgb(0, 0, 0));
    const unsigned flags = DT_END_ELLIPSIS | kDtNoPrefix | DT_SINGLELINE | DT_VCENTER;
    Rect title = TitleRect();
    dc->DrawText(title_, title, flags);
    Rect fileSystem = FileSystemColumn();
    dc->DrawText(fileSystem_, fileSystem, flags);
    Rect space = FreeSpaceColumn();
    dc->DrawText(freeSpace_, space, flags);
    dc->SetTextColor(oldColour);
    dc->SelectFont(oldFont);
    return 0;
}

}  // namespace UiCtrl
