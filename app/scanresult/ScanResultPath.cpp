#include "app/scanresult/ScanResultPath.h"

#include <cctype>
#include <cstring>

bool HasScanResultExtension(std::string_view path) {
    const std::size_t n = std::strlen(kScanResultExtension);
    if (path.size() < n) return false;
    const std::string_view tail = path.substr(path.size() - n);
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != kScanResultExtension[i]) return false;
    return true;
}

std::string WithScanResultExtension(std::string_view path) {
    std::string out(path);
    if (!HasScanResultExtension(path)) out += kScanResultExtension;
    return out;
}
