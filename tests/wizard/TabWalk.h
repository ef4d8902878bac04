// Tab walks through a window by real key presses: where the keyboard's focus
// is (a skinned item, a tab of a tab strip, a widget), where that is in the
// window, whether its focus is seen there, and whether a whole round of stops
// reads in order (left to right along a line, lines from the top).
#pragma once

#include <gtest/gtest.h>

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
#include "browser/views/CWndTabCtrl.h"
#include "tests/support/KeyPress.h"
#include "tests/wizard/WizardTestSupport.h"

namespace tabwalk {

using UiCtrl::FindItem;
using UiCtrl::ItemFocusHost;
using UiCtrl::Rect;
using UiCtrl::UiItem;


// Where the keyboard focus of the window is: the skinned widget and its item.
struct FocusStop {
    QWidget* widget = nullptr;
    int item = 0;
    bool operator==(const FocusStop&) const = default;
};

inline FocusStop FocusOf(QWidget& window) {
    QWidget* w = window.focusWidget();
    if (auto* tabs = dynamic_cast<FileSelCtrl::CWndTabCtrl*>(w)) return {w, tabs->FocusedId()};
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


// Where a stop is in the window: its skin item, its tab of a tab strip, or
// the widget itself.
inline QRect PlaceOf(QWidget& window, const FocusStop& s) {
    if (s.widget == nullptr) return {};
    QRect r(QPoint(0, 0), s.widget->size());
    if (auto* host = dynamic_cast<ItemFocusHost*>(s.widget); host != nullptr && s.item != 0) {
        if (const UiItem* item = FindItem(host->FocusItems(), s.item)) {
            const Rect g = item->GetRect();
            r = QRect(g.left, g.top, g.Width(), g.Height());
        }
    } else if (auto* tabs = dynamic_cast<FileSelCtrl::CWndTabCtrl*>(s.widget)) {
        if (const auto* tab = tabs->Find(s.item)) r = QRect(tab->left, 0, tab->right - tab->left, tabs->height());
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

// Whether the focus drawn on a stop is seen where the stop is: the widget as
// painted with the focus and as painted once the focus went on differ, and
// they differ around the stop's place.
inline bool FocusSeen(QWidget& window, const FocusStop& s, const QImage& focused, const QRect& place) {
    const QImage after = s.widget->grab().toImage();
    if (after.size() != focused.size()) return false;
    QRect changed;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (after.pixel(x, y) != focused.pixel(x, y)) changed |= QRect(x, y, 1, 1);
    if (changed.isEmpty()) return false;
    const QRect inWindow(s.widget->mapTo(&window, changed.topLeft()), changed.size());
    return inWindow.intersects(place.adjusted(-4, -4, 4, 4));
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
    for (int i = 0; i < limit && !walk.round; ++i) {
        qvtest::PressKey(&window, Qt::Key_Tab);
        wiztest::Deliver();
        const FocusStop at = FocusOf(window);
        if (afterEach) afterEach(i);
        if (!walk.stops.empty())
            walk.seen.push_back(FocusSeen(window, walk.stops.back(), shots.back(), walk.places.back()));
        walk.round = !walk.stops.empty() && at == walk.stops.front();
        if (walk.round) break;
        walk.stops.push_back(at);
        walk.places.push_back(PlaceOf(window, at));
        shots.push_back(at.widget != nullptr ? at.widget->grab().toImage() : QImage());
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
