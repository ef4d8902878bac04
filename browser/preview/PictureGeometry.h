// Where the picture view draws a picture: at its own size from a scroll
// offset, centred when it is smaller than the window, or, in best fit,
// shrunk into the window keeping its proportions (never enlarged).
#pragma once

#include <QRect>

namespace FileSelCtrl {

struct PicturePlacement {
    QRect dest;    // in the window
    QRect source;  // in the picture, when not scaled
    bool scaled = false;  // the whole picture shrunk into dest
};

// K: the window's client size; w x h: the picture; offsets: the scroll
// position of actual-size painting.
PicturePlacement PlacePicture(QSize client, QSize picture, bool bestFit, QPoint offset);

}  // namespace FileSelCtrl
