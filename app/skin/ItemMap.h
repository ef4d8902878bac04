// The id-ordered set of skin items a window owns, with the hit test and the
// draw-all pass both kinds of skinned window share.
#pragma once

#include <map>
#include <memory>

#include "app/skin/UiItem.h"

namespace UiCtrl {

using ItemMap = std::map<int, std::unique_ptr<UiItem>>;

// The first item in ascending id that is visible and contains the point;
// disabled items are hit too. Null when none.
template <class Map>
auto* HitTest(const Map& items, int x, int y) {
    using Item = typename Map::mapped_type::element_type;
    for (const auto& [id, item] : items)
        if (item && item->IsVisible() && item->GetRect().Contains(x, y)) return static_cast<Item*>(item.get());
    return static_cast<Item*>(nullptr);
}

// Every item's Draw in ascending id.
template <class Map>
void DrawAll(const Map& items, Canvas& dc) {
    for (const auto& [id, item] : items)
        if (item) item->Draw(&dc);
}

// The item of that id, or null.
UiItem* FindItem(const ItemMap& items, int id);

}  // namespace UiCtrl
