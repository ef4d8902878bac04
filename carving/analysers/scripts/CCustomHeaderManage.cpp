/*
 * Gathers the script files of a folder, loads each into its own header and keeps the good ones in
 * a list that Match searches from the front. Name order therefore decides which script wins when
 * several fit the same sector. The list owns the headers, so a pointer from Match lasts only until
 * the next Clear or Load.
 */
#include "carving/analysers/scripts/CCustomHeaderManage.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "platform/os/Log.h"

namespace {

namespace fs = std::filesystem;

bool IsScriptName(const fs::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".fhs";
}

// The script files of the folder in name order; none when it cannot be listed.
std::vector<fs::path> ScriptFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    // An error midway ends the listing, and the files gathered until then are still used.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (IsScriptName(it->path())) files.push_back(it->path());
    // Directory iteration has no set order; sorting keeps the winner the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

void LogSkipped(const fs::path& file, const std::string& why) {
    WriteLog("Custom signature script %s skipped: %s\r\n", file.string().c_str(), why.c_str());
}

}  // namespace

int CCustomHeaderManage::Load(const fs::path& folder, Use use) {
    Clear();
    const std::vector<fs::path> files = ScriptFiles(folder);
    for (const fs::path& file : files) {
        std::error_code error;
        // Only plain files are opened: a pipe or a device would block or never end.
        if (!fs::is_regular_file(file, error)) {
            LogSkipped(file, "not a regular file");
            continue;
        }
        // The limit counts the headers kept, so skipped files take up no room.
        if (headers_.size() >= kMaxScripts) {
            LogSkipped(file, "too many scripts");
            continue;
        }
        auto header = std::make_unique<CCustomHeader>();
        std::string why;
        if (!header->Load(file.string(), &why)) {
            LogSkipped(file, why);
            continue;
        }
        // A valid script that cannot carve is left out without a log line, since nothing is wrong
        // with it.
        if (use == Use::CarvingOnly && !header->Carves()) continue;
        headers_.push_back(std::move(header));
    }
    // The result tells whether script files were found, not whether any loaded: a folder with one
    // invalid script gives 1 and a Count of 0.
    return files.empty() ? 0 : 1;
}

const CCustomHeader* CCustomHeaderManage::Match(SectorView sector) const {
    for (const auto& header : headers_)
        if (header->Match(sector)) return header.get();
    return nullptr;
}
