// One loaded user signature script: the extension name it gives carved
// files, its byte patterns, and (when the script states one) how many bytes
// a match carves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "carving/analysers/IRawFileAnalyser.h"
#include "carving/analysers/scripts/FileSignRecord.h"

class CScriptProcess;

class CCustomHeader {
public:
    // 1 when the script at `path` loads; 0 when it cannot be read or is not a
    // valid script, with the reason in `why` when given.
    int Load(const std::string& path, std::string* why = nullptr);
    // The same for the bytes of a script.
    int LoadText(std::string_view bytes, std::string* why = nullptr);

    // 1 when the header has a pattern and every pattern equals the sector's
    // bytes at its offset (a pattern past the view's end does not match).
    int Match(SectorView sector) const;

    const std::string& GetName() const { return name_; }
    std::uint32_t GetFileSize() const { return fileSize_; }
    const std::vector<FileSignRecord>& Records() const { return records_; }
    // Whether a match may become a carved file: a size, and at least one
    // pattern byte (empty patterns alone would claim every sector).
    bool Carves() const;

private:
    int LoadFrom(const CScriptProcess& script, std::string* why);

    std::string name_;
    std::uint32_t fileSize_ = 0;
    std::vector<FileSignRecord> records_;
};
