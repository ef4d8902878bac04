// Where two pictures of one widget differ: inside a place (where a focus
// frame should be drawn) and outside it (where nothing should change).
#pragma once

#include <QImage>
#include <QRect>

namespace qvtest {

struct ChangedPixels {
    int inside = 0;
    int outside = 0;
};

// Pictures of different sizes count as all changed outside.
inline ChangedPixels CountChanged(const QImage& a, const QImage& b, const QRect& place) {
    ChangedPixels changed;
    if (a.size() != b.size()) {
        changed.outside = a.width() * a.height() + 1;
        return changed;
    }
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++(place.contains(x, y) ? changed.inside : changed.outside);
    return changed;
}

}  // namespace qvtest
