// The analyser of user signatures: the scripts of the program folder's
// "CustomFileScript" folder, read once when the analyser is made. A match
// gives the record the user type id of the script's extension name (and the
// script's size, when it states one); there is no size walk.
#pragma once

#include <filesystem>
#include <memory>

#include "carving/analysers/IRawFileAnalyser.h"
#include "carving/analysers/scripts/CCustomHeaderManage.h"

class CustomFileAnalyser final : public IRawFileAnalyser {
public:
    // Every valid script of the program folder's script folder.
    CustomFileAnalyser();
    CustomFileAnalyser(const std::filesystem::path& folder, CCustomHeaderManage::Use use);

    int Match(SectorView sector, CRawFileInfo* record) override;
    // Nothing to walk: a file is sized by its script or not at all.
    int Analyse(CRawFileInfo*, IStorageDevice*) override { return 0; }

    const CCustomHeaderManage& Headers() const { return headers_; }
    // <program folder>/CustomFileScript
    static std::filesystem::path ScriptFolder();

private:
    CCustomHeaderManage headers_;
};

// The user signatures the raw search tries after its slow-path analysers:
// the scripts that size what they find; null when no script does.
std::unique_ptr<IRawFileAnalyser> MakeUserSignatureSearch();
