// Date texts of the file list and the preview pane: the short date and time of
// the chosen language's locale (its month names and order).
#pragma once

#include <QString>

namespace platform {
struct CivilTime;
}

namespace FileSelCtrl {

// Empty when the time is not a valid date.
QString FormatFileDate(const platform::CivilTime& time);

}  // namespace FileSelCtrl
