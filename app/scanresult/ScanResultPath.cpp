/*
 * Recognises and adds the scan-result extension and builds the file dialog's filter. Only the last
 * four characters are compared, so "a.RSF" stays as it is and "a.txt" becomes "a.txt.rsf".
 */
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

std::string ScanResultFileFilter(std::string_view description) {
    std::string filter(description);
    filter += " (";
    // Each bit of the mask makes one letter upper case: mask 5 has bits 0 and 2 set and gives
    // "*.RsF".
    for (int mask = 0; mask < 8; ++mask) {
        if (mask) filter += ' ';
        filter += "*.";
        for (int i = 0; i < 3; ++i) {
            const char c = "rsf"[i];
            filter += (mask >> i & 1) ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        }
    }
    return filter + ")";
}
