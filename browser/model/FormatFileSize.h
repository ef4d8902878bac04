// Size texts of the file list and the preview pane: KB, MB or GB with two decimals.
#pragma once

#include <cstdint>
#include <string>

namespace FileSelCtrl {

// "x.xx GB" above 1073741824 bytes, "x.xx MB" above 1048576, else "x.xx KB",
// with the decimal separator of the default locale (the chosen language's).
std::string FormatFileSize(std::int64_t size);

}  // namespace FileSelCtrl
