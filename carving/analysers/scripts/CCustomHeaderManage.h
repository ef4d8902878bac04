// The user signature scripts of one folder (*.fhs), loaded in name order; the
// first whose patterns all fit a sector wins. A script that cannot be read
// or is not valid is skipped with a log line; loading goes on.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "carving/analysers/IRawFileAnalyser.h"
#include "carving/analysers/scripts/CCustomHeader.h"

class CCustomHeaderManage {
public:
    // Scripts kept beyond this many are skipped: one type id each at most.
    static constexpr std::size_t kMaxScripts = 1000;

    enum class Use {
        AllScripts,   // every valid script (the known-signature test)
        CarvingOnly,  // only scripts that size what they find (the raw search)
    };

    // Drops the loaded scripts, then loads those of `folder`; nonzero when
    // the folder holds at least one script file. A missing folder loads none.
    int Load(const std::filesystem::path& folder, Use use = Use::AllScripts);
    // The first loaded script matching the sector, or null.
    const CCustomHeader* Match(SectorView sector) const;
    void Clear() { headers_.clear(); }
    std::size_t Count() const { return headers_.size(); }

private:
    std::vector<std::unique_ptr<CCustomHeader>> headers_;
};
