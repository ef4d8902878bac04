/*
 * Turns a signature script into a name, a size and a list of byte patterns, then tests sectors
 * against them. Both loaders hand an opened script to LoadFrom, which checks the whole of it
 * before storing anything, so a failed load leaves the earlier contents as they were.
 */
#include "carving/analysers/scripts/CCustomHeader.h"

#include <cstring>

#include "carving/analysers/scripts/CScriptProcess.h"

namespace {

void Say(std::string* why, std::string text) {
    if (why) *why = std::move(text);
}

}  // namespace

int CCustomHeader::Load(const std::string& path, std::string* why) {
    CScriptProcess script;
    if (!script.Open(path)) {
        Say(why, "cannot be opened");
        return 0;
    }
    return LoadFrom(script, why);
}

int CCustomHeader::LoadText(std::string_view bytes, std::string* why) {
    CScriptProcess script;
    script.OpenText(bytes);
    return LoadFrom(script, why);
}

int CCustomHeader::LoadFrom(const CScriptProcess& script, std::string* why) {
    int badLine = -1;
    if (!script.Validate(&badLine)) {
        // Validate leaves badLine at -1 when it refuses the script as a whole. Line numbers count
        // from 0, hence the 1 added for the reader.
        Say(why, badLine < 0 ? "longer than 1024 bytes"
                             : "line " + std::to_string(badLine + 1) + " is not valid");
        return 0;
    }
    // A script without a FILEINFO line has no name to give its files.
    std::string name;
    if (!script.GetExtName(name)) {
        Say(why, "no FILEINFO line");
        return 0;
    }
    name_ = name;
    fileSize_ = script.GetFileSize();
    records_.clear();
    // NextFileSign moves this position on. Every line has passed Validate, so a 0 from it means
    // that the lines have run out.
    std::size_t line = 0;
    FileSignRecord record;
    while (script.NextFileSign(line, record)) records_.push_back(record);
    return 1;
}

int CCustomHeader::Match(SectorView sector) const {
    // Without this test an empty list would fall through the loop and match every sector.
    if (records_.empty()) return 0;
    for (const FileSignRecord& r : records_) {
        // The offset is tested first so that the subtraction cannot wrap. In a 512-byte sector,
        // offset 510 leaves 2 bytes, so a pattern of 4 fails.
        if (r.offset > sector.size() || r.length > sector.size() - r.offset || r.length > r.bytes.size()) return 0;
        if (std::memcmp(sector.data() + r.offset, r.bytes.data(), r.length) != 0) return 0;
    }
    return 1;
}

bool CCustomHeader::Carves() const {
    if (fileSize_ == 0) return false;
    for (const FileSignRecord& r : records_)
        if (r.length > 0) return true;
    return false;
}
