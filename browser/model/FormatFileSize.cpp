#include "browser/model/FormatFileSize.h"

#include <cstdio>

namespace FileSelCtrl {

std::string FormatFileSize(std::int64_t size) {
    const double bytes = static_cast<double>(size);
    char text[64];
    if (bytes > 1073741824.0) {
        std::snprintf(text, sizeof text, "%.2f GB", bytes / 1073741824.0);
    } else if (bytes > 1048576.0) {
        std::snprintf(text, sizeof text, "%.2f MB", bytes / 1048576.0);
    } else {
        std::snprintf(text, sizeof text, "%.2f KB", bytes / 1024.0);
    }
    return text;
}

}  // namespace FileSelCtrl
