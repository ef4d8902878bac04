#include "app/skin/ItemFocus.h"

#include <QApplication>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>


namespace UiCtrl {

namespace {

// One stop of a window's chain: an item of a skinned widget, or a widget.
struct Stop {
    QWidget* widget = nullptr;
    int item = 0;  // 0: the widget itself
};

ItemFocusHost* HostOf(QWidget* widget) { return dynamic_cast<ItemFocusHost*>(widget); }

// Places in reading order: line by line from the top, each line left to
// right. A line is the topmost place left and the places that start above
// its bottom.
template <typename T>
void SortByReading(std::vector<std::pair<T, QRect>>& places) {
    std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) { return a.second.top() < b.second.top(); });
    for (auto first = places.begin(); first != places.end();) {
        // A place of no height still makes a line of its own.
        const int bottom = first->second.top() + std::max(first->second.height(), 1);
        const auto end = std::find_if(std::next(first), places.end(), [&](const auto& p) { return p.second.top() >= bottom; });
        std::stable_sort(first, end, [](const auto& a, const auto& b) { return a.second.left() < b.second.left(); });
        first = end;
    }
}

QRect PlaceOf(const UiItem& item, const ItemFocusHost& host) {
    const Rect r = item.GetRect();
    return QRect(r.left, r.top, r.Width(), r.Height()).translated(host.ItemOrigin());
}

// The focusable items of a skinned widget as they read. The ids say nothing
// of where the skin placed the items.
std::vector<int> InReadingOrder(const ItemFocusHost& host) {
    std::vector<std::pair<int, QRect>> places;
    for (const auto& [id, item] : host.FocusItems())
        if (ItemFocus::Focusable(item.get())) places.emplace_back(id, PlaceOf(*item, host));
    SortByReading(places);
    std::vector<int> ids;
    for (const auto& place : places) ids.push_back(place.first);
    return ids;
}

bool TakesTab(const QWidget* w, const QWidget* window) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->focusProxy() == nullptr && w->isVisibleTo(window) &&
           w->isEnabled();
}

std::vector<Stop> ChainOf(QWidget* window) {
    std::vector<Stop> stops;
    std::vector<QWidget*> widgets{window};
    // The focus chain of a window runs through all its widgets back to it.
    for (QWidget* w = window->nextInFocusChain(); w != nullptr && w != window; w = w->nextInFocusChain())
        if (w->window() == window) widgets.push_back(w);
    for (QWidget* w : widgets) {
        if (w != window && !w->isVisibleTo(window)) continue;
        if (ItemFocusHost* host = HostOf(w)) {
            for (int id : InReadingOrder(*host)) stops.push_back({w, id});
        } else if (w != window && TakesTab(w, window)) {
            stops.push_back({w, 0});
        }
    }
    const bool ownItems = std::any_of(stops.begin(), stops.end(), [&](const Stop& s) { return s.widget == window; });
    if (!ownItems) return stops;
    // A skinned dialog: its items and its widgets read as they are placed.
    std::vector<std::pair<Stop, QRect>> places;
    for (const Stop& s : stops) {
        QRect r(QPoint(0, 0), s.widget->size());
        if (ItemFocusHost* host = HostOf(s.widget); host != nullptr && s.item != 0)
            r = PlaceOf(*FindItem(host->FocusItems(), s.item), *host);
        places.emplace_back(s, QRect(s.widget->mapTo(window, r.topLeft()), r.size()));
    }
    SortByReading(places);
    stops.clear();
    for (const auto& place : places) stops.push_back(place.first);
    return stops;
}

void ClearItems(QWidget* window) {
    const auto clear = [](QWidget* w) {
        if (ItemFocusHost* host = HostOf(w); host != nullptr && host->KeyFocus().CurrentId() != 0) {
            host->KeyFocus().Clear();
            w->update();
        }
    };
    clear(window);
    for (QWidget* w : window->findChildren<QWidget*>()) clear(w);
}

}  // namespace

bool ItemFocus::Focusable(const UiItem* item) {
    return item != nullptr && item->IsVisible() && item->IsEnabled() && item->TakesKeyFocus() &&
           item->GetRect().Width() > 0 && item->GetRect().Height() > 0;
}

UiItem* ItemFocus::Current(const ItemMap& items) const {
    if (id_ == 0) return nullptr;
    UiItem* item = FindItem(items, id_);
    return Focusable(item) ? item : nullptr;
}

bool ItemFocus::Press(const ItemMap& items) const { return PressItem(Current(items)); }

bool ItemFocus::PressByReturn(const ItemMap& items) const {
    UiItem* item = Current(items);
    return item != nullptr && item->TakesReturn() && PressItem(item);
}

bool ItemFocus::PressItem(UiItem* item) {
    if (!Focusable(item)) return false;
    // A point inside every kind of item: a check box answers only on its box
    // at the item's top left.
    const Rect r = item->GetRect();
    const LParam at = platform::ui::MakeLParam(r.left + std::min(4, r.Width() / 2), r.top + std::min(4, r.Height() / 2));
    item->OnMouseLBtnDown(1, at);
    item->OnMouseLBtnUp(0, at);
    if (item->GetState() == kStatePressed) item->SetState(kStateNormal, nullptr);
    return true;
}

void ItemFocus::Draw(const ItemMap& items, Canvas& dc, int offsetY) const {
    const UiItem* item = Current(items);
    if (item == nullptr) return;
    const Rect r = item->GetRect().Offset(0, offsetY);
    DrawFocusFrame(dc.Painter(), QRect(r.left - 2, r.top - 2, r.Width() + 3, r.Height() + 3));
}

void DrawFocusFrame(QPainter& p, const QRect& rect) {
    p.save();
    QPen pen(QColor(40, 40, 40));
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect);
    p.restore();
}

bool MoveWindowFocus(QWidget* window, bool forward) {
    if (window == nullptr) return false;
    const std::vector<Stop> stops = ChainOf(window);
    if (stops.empty()) return false;
    // Where the focus is now: an item of the focused skinned widget, or a widget.
    QWidget* focused = window->focusWidget();
    int at = -1;
    for (std::size_t i = 0; i < stops.size() && at < 0; ++i) {
        const Stop& s = stops[i];
        if (s.widget != focused) continue;
        if (s.item == 0) at = static_cast<int>(i);
        else if (ItemFocusHost* host = HostOf(s.widget); host != nullptr && host->KeyFocus().CurrentId() == s.item)
            at = static_cast<int>(i);
    }
    const int n = static_cast<int>(stops.size());
    const int next = at < 0 ? (forward ? 0 : n - 1) : (at + (forward ? 1 : n - 1)) % n;
    const Stop& to = stops[static_cast<std::size_t>(next)];
    ClearItems(window);
    to.widget->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (to.item != 0) {
        HostOf(to.widget)->KeyFocus().Set(to.item);
        to.widget->update();
    }
    return true;
}

}  // namespace UiCtrl
