#include "tools/qvscan/Listing.h"

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/writer/CRecoveredFileWriter.h"
#include "engine/writer/RecoverResult.h"
#include "platform/os/FileTime.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

namespace qvscan {

namespace {

std::string TimeText(std::uint64_t ft) {
    if (ft == 0) return "-";
    const auto civil = platform::FileTimeToCivil(ft);
    if (!civil) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", civil->year, civil->month, civil->day,
                  civil->hour, civil->minute, civil->second);
    return text;
}

// One path component from a found name: separators and NUL replaced, "."
// and ".." refused, at most 255 bytes (cut at a character boundary).
std::string SafeComponent(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    if (out.size() > 255) {
        std::size_t cut = 255;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

}  // namespace

std::int64_t PrintListing(const Listing& listing) {
    std::printf("# path\tsize\tstate\tcreated\tmodified\taccessed\n");
    std::int64_t files = 0;
    for (const auto& [node, path] : listing) {
        const IFileProperties* p = node->GetProperties();
        const bool folder = p->IsFolder();
        files += !folder;
        std::printf("%s%s\t%" PRId64 "\t%s\t%s\t%s\t%s\n", path.c_str(), folder ? "/" : "", p->GetFileSize(),
                    (p->GetState() & kStateDeleted) ? "deleted" : "live", TimeText(p->GetTime1()).c_str(),
                    TimeText(p->GetTime2()).c_str(), TimeText(p->GetTime3()).c_str());
    }
    return files;
}

int RecoverListing(const char* command, const Listing& listing, IStorageDevice* device, const std::string& dir) {
    namespace fs = std::filesystem;
    CRecoveredFileWriter writer(nullptr, device);
    int failed = 0, written = 0;
    for (const auto& [node, path] : listing) {
        if (node->GetProperties()->IsFolder()) continue;
        fs::path target = dir;
        std::size_t start = 0;
        for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
            target /= SafeComponent(path.substr(start, slash - start));
        std::error_code ec;
        fs::create_directories(target, ec);
        target /= SafeComponent(path.substr(start));
        // An existing file is never replaced: names found twice keep the first.
        if (ec || fs::exists(target, ec)) {
            std::fprintf(stderr, "qvscan %s: not written: %s\n", command, target.c_str());
            ++failed;
            continue;
        }
        if (writer.RecoverFile(node, target.string()) == kRecoverDone) {
            ++written;
        } else {
            std::fprintf(stderr, "qvscan %s: recovery failed: %s\n", command, target.c_str());
            ++failed;
        }
    }
    std::printf("# recovered %d files, %d failed\n", written, failed);
    return failed == 0 ? 0 : 1;
}

}  // namespace qvscan
