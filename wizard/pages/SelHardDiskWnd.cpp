/*
 * Joins a title bar and a tile list into one group, so that adding, clearing and reloading tiles
 * also refresh the count in the title. Both windows are created under the same parent, so neither
 * hides or moves the other and Place has to handle both.
 */
#include "wizard/pages/SelHardDiskWnd.h"

namespace UiCtrl {

using namespace platform::ui;

SelHardDiskWnd::SelHardDiskWnd() = default;
SelHardDiskWnd::~SelHardDiskWnd() = default;

int SelHardDiskWnd::Create(QWidget* parent, int left, int top, int right, int bottom, int withTitle) {
    // Any value other than 1 leaves the title window uncreated and gives the list the whole
    // rectangle.
    if (withTitle == 1) {
        title_.Create(parent, left, top, right, top + 30, WS_VISIBLE);
        top += 30;
    }
    list_.Create(parent, left, top, right, bottom, WS_VISIBLE);
    return 0;
}

int SelHardDiskWnd::SetKind(int kind) { return title_.SetKind(kind); }

SelHardDiskWnd::PartitionContainerWnd::VolumeItem* SelHardDiskWnd::AddVolume(
    const std::string& title, const std::string& fileSystem, const std::string& freeSpace, float usedPercent,
    int kind, const PartitionEntry* entry) {
    title_.UpdateCount(list_.GetCount() + 1);
    VolumeItem* tile = list_.AddTile(title, fileSystem, freeSpace, usedPercent, kind, entry);
    if (list_.isVisible()) {
        list_.update();
        title_.update();
    }
    return tile;
}

void SelHardDiskWnd::Reload() {
    title_.SetKind(title_.Kind());
    title_.UpdateCount(list_.GetCount());
    for (auto& [row, tile] : list_.Items()) tile->ReloadCaption();
    // Columns are measured after the captions are reloaded, since their widths depend on the new
    // words.
    list_.FitColumns();
    if (title_.isVisible()) {
        title_.update();
        list_.update();
    }
}

void SelHardDiskWnd::Clear() {
    title_.UpdateCount(0);
    list_.RemoveAll();
    if (list_.isVisible()) {
        list_.update();
        title_.update();
    }
}

void SelHardDiskWnd::Place(const Rect& rect) {
    // Only the height decides whether the rectangle counts as empty.
    if (rect.top == rect.bottom) {
        title_.hide();
        list_.hide();
        return;
    }
    title_.SetExpanded(true);
    title_.setGeometry(rect.left, rect.top, rect.Width(), 40);
    title_.show();
    list_.setGeometry(rect.left, rect.top + 40, rect.Width(), rect.bottom - rect.top - 40);
    list_.OnSize(0, 0);  // scroll position and bar back to the top
    list_.show();
}

}  // namespace UiCtrl
