// Tab walks through a window by real key presses: where the keyboard's focus
// is (a skinned item, a tab of a tab strip, a widget), where that is in the
// window, whether its focus is seen there, and whether a whole round of stops
// reads in order (left to right along a line, lines from the top).
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/skin/ItemFocus.h"
#include "browser/lists/CHeaderCtrlEx.h"
#include "browser/preview/CXPTabCtrl.h"
#include "browser/views/CWndTabCtrl.h"
#include "tests/support/KeyPress.h"

namespace tabwalk {

using UiCtrl::FindItem;
using UiCtrl::ItemFocusHost;
using UiCtrl::Rect;
using UiCtrl::UiItem;

// Where the keyboard focus of the window is: the widget and, in a skinned
// widget, its item; in a strip of tabs the tab (the results tree's by its
// id, the preview's by its index + 1).
struct FocusStop {
    QWidget* widget = nullptr;
    int item = 0;
    bool operator==(const FocusStop&) const = default;
};

inline FocusStop FocusOf(QWidget& window) {
    QWidget* w = window.focusWidget();
    if (auto* tabs = dynamic_cast<FileSelCtrl::CWndTabCtrl*>(w)) return {w, tabs->FocusedId()};
    if (auto* tabs = dynamic_cast<FileSelCtrl::CXPTabCtrl*>(w)) return {w, tabs->FocusedIndex() + 1};
    auto* host = dynamic_cast<ItemFocusHost*>(w);
    return {w, host != nullptr ? host->KeyFocus().CurrentId() : 0};
}

// Presses Tab until the focus is on `item` of `widget`; false when a whole
// round of the window's stops did not reach it.
inline bool TabTo(QWidget& window, QWidget* widget, int item) {
    std::vector<FocusStop> seen;
    for (int i = 0; i < 60; ++i) {
        qvtest::PressKey(&window, Qt::Key_Tab);
        const FocusStop at = FocusOf(window);
        if (at == FocusStop{widget, item}) return true;
        if (std::find(seen.begin(), seen.end(), at) != seen.end()) return false;
        seen.push_back(at);
    }
    return false;
}


// Where a stop is in the window: its skin item, its tab of a tab strip, the
// check box of a list's header, the rows of a list or tree, or the widget
// itself.
inline QRect PlaceOf(QWidget& window, const FocusStop& s) {
    if (s.widget == nullptr) return {};
    QRect r(QPoint(0, 0), s.widget->size());
    if (auto* host = dynamic_cast<ItemFocusHost*>(s.widget); host != nullptr && s.item != 0) {
        if (const UiItem* item = FindItem(host->FocusItems(), s.item)) {
            const Rect g = item->GetRect();
            r = QRect(g.left, g.top, g.Width(), g.Height()).translated(host->ItemOrigin());
        }
    } else if (auto* tabs = dynamic_cast<FileSelCtrl::CWndTabCtrl*>(s.widget)) {
        if (const auto* tab = tabs->Find(s.item)) r = QRect(tab->left, 0, tab->right - tab->left, tabs->height());
    } else if (auto* bar = dynamic_cast<FileSelCtrl::CXPTabCtrl*>(s.widget); bar != nullptr && s.item > 0) {
        r = bar->tabRect(s.item - 1);
    } else if (auto* header = dynamic_cast<FileSelCtrl::CHeaderCtrlEx*>(s.widget)) {
        r = header->CheckBoxRect(0).translated(header->viewport()->pos());
    } else if (auto* view = dynamic_cast<QAbstractItemView*>(s.widget)) {
        // Rows and their focus are below a header the view holds.
        r = view->viewport()->geometry();
    }
    return QRect(s.widget->mapTo(&window, r.topLeft()), r.size());
}

inline std::string Describe(QWidget& window, const FocusStop& s) {
    const QRect r = PlaceOf(window, s);
    std::string name = s.widget != nullptr ? typeid(*s.widget).name() : "nothing";
    if (int status = 0; char* plain = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status)) {
        name = plain;
        std::free(plain);
    }
    return name + " " + std::to_string(s.item) + " at (" + std::to_string(r.x()) + "," + std::to_string(r.y()) +
           " " + std::to_string(r.width()) + "x" + std::to_string(r.height()) + ")";
}

// Reading order: left to right along a line (places beside each other), top
// to bottom between lines.
inline bool ReadsBefore(const QRect& a, const QRect& b) {
    const bool oneLine = a.y() < b.y() + b.height() && b.y() < a.y() + a.height();
    return oneLine ? a.x() < b.x() : a.y() < b.y();
}

// Whether the focus drawn on a stop is seen where the stop is: the window
// as painted with the focus there and as painted with the focus elsewhere
// differ at the stop's place or just around it (a frame drawn along its
// outside).
inline bool FocusSeen(const QImage& focused, const QImage& elsewhere, const QRect& place) {
    if (focused.size() != elsewhere.size()) return false;
    const QRect around = place.adjusted(-2, -2, 2, 2).intersected(focused.rect());
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x)
            if (focused.pixel(x, y) != elsewhere.pixel(x, y)) return true;
    return false;
}

// Presses Tab until the stops come round again (at most `limit` presses) and
// gives each stop with its place and whether its focus is seen.
struct TabWalk {
    std::vector<FocusStop> stops;
    std::vector<QRect> places;
    std::vector<bool> seen;
    bool round = false;  // the focus came back to the first stop
};

inline TabWalk WalkTab(QWidget& window, int limit, const std::function<void(int)>& afterEach = {}) {
    TabWalk walk;
    std::vector<QImage> shots;
    const QImage start = window.grab().toImage();
    for (int i = 0; i < limit && !walk.round; ++i) {
        qvtest::PressKey(&window, Qt::Key_Tab);
        for (int pass = 0; pass < 5; ++pass) QApplication::processEvents();
        const FocusStop at = FocusOf(window);
        if (afterEach) afterEach(i);
        const QImage shot = window.grab().toImage();
        walk.round = !walk.stops.empty() && at == walk.stops.front();
        // A round of one stop: the window before the first press shows it
        // without the focus.
        const QImage& elsewhere = walk.round && walk.stops.size() == 1 ? start : shot;
        if (!walk.stops.empty()) walk.seen.push_back(FocusSeen(shots.back(), elsewhere, walk.places.back()));
        if (walk.round) break;
        walk.stops.push_back(at);
        walk.places.push_back(PlaceOf(window, at));
        shots.push_back(shot);
    }
    return walk;
}

// A whole round of stops, each with a visible focus where it is, in reading
// order: once round, the order breaks only where the last stop leads back to
// the first.
inline void ExpectReadableRound(QWidget& window, const TabWalk& walk) {
    ASSERT_TRUE(walk.round) << "Tab never came back to the first stop";
    ASSERT_EQ(walk.seen.size(), walk.stops.size());
    for (std::size_t i = 0; i < walk.stops.size(); ++i) {
        EXPECT_NE(walk.stops[i].widget, nullptr) << "stop " << i << " has no focus";
        if (walk.stops[i].widget == nullptr) continue;
        EXPECT_TRUE(walk.stops[i].widget->isVisible()) << Describe(window, walk.stops[i]) << " is hidden";
        EXPECT_TRUE(walk.seen[i]) << Describe(window, walk.stops[i]) << " shows no focus";
    }
    std::string breaks;
    int count = 0;
    const std::size_t n = walk.stops.size();
    for (std::size_t i = 0; i < n && n > 1; ++i) {
        const std::size_t next = (i + 1) % n;
        if (ReadsBefore(walk.places[i], walk.places[next])) continue;
        ++count;
        breaks += "\n  " + Describe(window, walk.stops[i]) + " -> " + Describe(window, walk.stops[next]);
    }
    EXPECT_EQ(count, n > 1 ? 1 : 0) << "Tab goes against reading order:" << breaks;
}

template <typename T, typename Match>
int IndexOf(const TabWalk& walk, Match match) {
    for (std::size_t i = 0; i < walk.stops.size(); ++i)
        if (auto* w = dynamic_cast<T*>(walk.stops[i].widget); w != nullptr && match(walk.stops[i], w))
            return static_cast<int>(i);
    return -1;
}


}  // namespace tabwalk
