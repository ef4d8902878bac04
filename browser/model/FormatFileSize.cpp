/*
 * Picks the largest unit whose size in bytes is strictly exceeded, so exactly 1048576 bytes are
 * still divided by 1024 and shown as 1024 in KB.
 */
#include "browser/model/FormatFileSize.h"

#include "app/SizeNumber.h"

namespace FileSelCtrl {

std::string FormatFileSize(std::int64_t size) {
    const double bytes = static_cast<double>(size);
    double value = bytes / 1024.0;
    const char* unit = " KB";
    if (bytes > 1073741824.0) {
        value = bytes / 1073741824.0;
        unit = " GB";
    } else if (bytes > 1048576.0) {
        value = bytes / 1048576.0;
        unit = " MB";
    }
    return FormatSizeNumber(value) + unit;
}

}  // namespace FileSelCtrl
