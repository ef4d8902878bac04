// A value of the preview pane's facts laid out in the width of its column:
// on one line when it fits; else broken (at a blank where one serves, else
// between two characters) over at most a number of lines, the last of them
// ending in "…" only when the text still does not fit.
#pragma once

#include <QFont>
#include <QString>
#include <vector>

namespace FileSelCtrl {

// The lines, in order; together they hold the whole text unless the last one
// was shortened. Nothing for an empty text; one line for a width of 0 or less
// or a count below 2.
std::vector<QString> WrapValue(const QFont& font, const QString& text, int width, int maxLines);

}  // namespace FileSelCtrl
