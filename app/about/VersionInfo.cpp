#include "app/about/VersionInfo.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#ifndef QV_VERSION
#define QV_VERSION "0.0.0"
#endif

// The program's own version resource. Kept in the binary even though nothing
// refers to it by name: ReadVersionInfo finds it by its marker.
extern "C" __attribute__((used)) const char kQuarveltonVersionResource[] =
    "\x01QV-VERSION-RESOURCE\x02"
    "Translation\0" "040904b0\0"
    "ProductVersion\0" QV_VERSION "\0"
    "LegalCopyright\0" "Copyright \xC2\xA9 2026 The Quarvelton developers. All rights reserved.\0"
    "\0";

std::string VersionResourceMarker() {
    // Put together at run time, so the marker occurs in the binary only once:
    // at the start of the resource above.
    std::string marker = "\x01QV-VERSION";
    marker += "-RESOURCE\x02";
    return marker;
}

const char* ProgramVersion() { return QV_VERSION; }

int ReadVersionInfo(const char* path, std::string* productVersion, std::string* legalNotice) {
    std::string version, legal;
    struct Output {
        std::string* v;
        std::string* l;
        std::string& version;
        std::string& legal;
        ~Output() {
            if (v) *v = version;
            if (l) *l = legal;
        }
    } output{productVersion, legalNotice, version, legal};
    if (path == nullptr || path[0] == '\0') return -1;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return -2;
    // One read of the whole file: the program file is large, and a start
    // should not walk it a byte at a time.
    const std::streamoff size = file.tellg();
    if (size < 0) return -2;
    std::vector<char> bytes(static_cast<std::size_t>(size));
    file.seekg(0);
    if (!file.read(bytes.data(), size)) return -2;
    const std::string marker = VersionResourceMarker();
    auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    if (at == bytes.end()) return -2;
    // Zero-terminated texts up to an empty one (or the end of the file).
    std::vector<std::string_view> texts;
    const char* p = bytes.data() + (at - bytes.begin()) + marker.size();
    const char* end = bytes.data() + bytes.size();
    while (p < end) {
        const char* stop = std::find(p, end, '\0');
        if (stop == p || stop == end) break;
        texts.emplace_back(p, static_cast<size_t>(stop - p));
        p = stop + 1;
    }
    for (size_t i = 0; i < texts.size();) {
        if (texts[i] != "Translation") {
            ++i;
            continue;
        }
        i += 2;  // the translation's code
        std::string thisVersion, thisLegal;
        bool hasLegal = false;
        for (; i + 1 < texts.size() && texts[i] != "Translation"; i += 2) {
            if (texts[i] == "ProductVersion") thisVersion = texts[i + 1];
            if (texts[i] == "LegalCopyright") {
                thisLegal = texts[i + 1];
                hasLegal = true;
            }
        }
        version = thisVersion;
        legal = thisLegal;
        if (hasLegal) break;
        if (i + 1 >= texts.size()) break;
    }
    return 0;
}
