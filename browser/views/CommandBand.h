// The look of the browser's command strips: a vertical gradient of the skin's
// command colours with a one-pixel border on the top, right and bottom edges
// (the left edge stays open so neighbouring strips run into each other).
#pragma once

class QPainter;

namespace FileSelCtrl {

void PaintCommandBand(QPainter& painter, int width, int height);

}  // namespace FileSelCtrl
