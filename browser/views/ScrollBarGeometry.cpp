/*
 * Turns scroll state into part rectangles, and presses or drags back into requests and positions.
 * Thumb is the base: HitTest and DragPosition both measure against it.
 */
#include "browser/views/ScrollBarGeometry.h"

#include <algorithm>

namespace FileSelCtrl {

QRect ScrollBarGeometry::Along(int offset, int extent) const {
    return vertical ? QRect(0, offset, partSize, extent) : QRect(offset, 0, extent, partSize);
}

QRect ScrollBarGeometry::SecondArrow() const { return Along(TrackLength() + partSize, partSize); }

QRect ScrollBarGeometry::Thumb() const {
    if (maximum == minimum) return {};
    const int track = TrackLength();
    // During a drag the thumb follows the tracked position, not the committed one.
    const int shown = trackPosition >= 0 ? trackPosition : position;
    const long long span = static_cast<long long>(maximum) - minimum + 1;
    // For a track of 100, range 0 to 199 and page 50, the thumb is 50 * 100 / 200 = 25 long. At
    // position 60 its offset is 75 * 60 / 150 = 30. The products are 64-bit so that large ranges
    // do not overflow.
    const int thumb = std::max<int>(kMinThumb, static_cast<int>(static_cast<long long>(page) * track / span));
    const long long movable = static_cast<long long>(maximum) - minimum - page + 1;
    int offset = movable > 0 ? static_cast<int>(static_cast<long long>(track - thumb) * (shown - minimum) / movable) : 0;
    if (offset + thumb > track) offset = track - thumb;
    return Along(partSize + offset, thumb);
}

int ScrollBarGeometry::HitTest(QPoint p) const {
    if (FirstArrow().contains(p)) return kLineUp;
    const QRect thumb = Thumb();
    if (thumb.contains(p)) return kThumbTrack;
    if (SecondArrow().contains(p)) return kLineDown;
    const int at = vertical ? p.y() : p.x();
    const int lead = vertical ? thumb.top() : thumb.left();
    return at < lead ? kPageUp : kPageDown;
}

int ScrollBarGeometry::DragPosition(int startPosition, int delta) const {
    const QRect thumb = Thumb();
    const int thumbLength = vertical ? thumb.height() : thumb.width();
    const int room = TrackLength() - thumbLength;
    const int last = maximum - page + 1;
    // A thumb that fills the track cannot move, and the division below needs a nonzero room.
    if (room == 0) return startPosition;
    const long long moved = static_cast<long long>(last - minimum) * delta / room;
    return static_cast<int>(std::clamp<long long>(startPosition + moved, minimum, std::max(minimum, last)));
}

}  // namespace FileSelCtrl
