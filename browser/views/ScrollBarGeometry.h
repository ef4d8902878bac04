// Where the parts of a skinned scroll bar lie and what a press or a thumb
// drag means, from the scroll state: range min..max including the page (so
// the last position is max - page + 1), the page, the position.
#pragma once

#include <QPoint>
#include <QRect>

namespace FileSelCtrl {

struct ScrollBarGeometry {
    static constexpr int kMinThumb = 6;
    // Hit-test codes: the scroll requests of the parts.
    enum Hit : int { kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3, kThumbTrack = 5 };

    bool vertical = true;
    int partSize = 9;   // S: thickness and arrow length
    int length = 0;     // client length along the bar
    int minimum = 0;
    int maximum = 0;
    int page = 0;
    int position = 0;
    int trackPosition = -1;  // while dragging, else -1

    int TrackLength() const { return length - 2 * partSize; }
    QRect FirstArrow() const { return {0, 0, partSize, partSize}; }
    QRect SecondArrow() const;
    // Empty when the range is empty.
    QRect Thumb() const;
    int HitTest(QPoint p) const;
    // The position for a drag that moved `delta` pixels along the bar from
    // where it began at `startPosition`.
    int DragPosition(int startPosition, int delta) const;

private:
    QRect Along(int offset, int extent) const;
};

}  // namespace FileSelCtrl
