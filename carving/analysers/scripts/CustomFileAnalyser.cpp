/*
 * Turns user scripts into search hits: construction loads them once from a folder, and Match asks
 * the loaded set for the header that fits the sector, then writes its type and stated size into
 * the record.
 */
#include "carving/analysers/scripts/CustomFileAnalyser.h"

#include "carving/types/RawFileTypes.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/Paths.h"

CustomFileAnalyser::CustomFileAnalyser() : CustomFileAnalyser(ScriptFolder(), CCustomHeaderManage::Use::AllScripts) {}

// The type is found per match, so the base gets -1 in place of one fixed id.
CustomFileAnalyser::CustomFileAnalyser(const std::filesystem::path& folder, CCustomHeaderManage::Use use)
    : IRawFileAnalyser(-1) {
    headers_.Load(folder, use);
}

std::filesystem::path CustomFileAnalyser::ScriptFolder() { return platform::ProgramDir() / "CustomFileScript"; }

int CustomFileAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const CCustomHeader* header = headers_.Match(sector);
    if (!header) return 0;
    // Names share the user rows by their first eight characters; when every
    // row holds another name the sector counts as not matched.
    const int id = RawFileTypes::FindOrAddUserType(header->GetName());
    if (id < 0) return 0;
    record->SetTypeId(id);
    // A script without a size leaves the record's size as it was.
    if (header->GetFileSize() != 0) record->SetSize(header->GetFileSize());
    return 1;
}

std::unique_ptr<IRawFileAnalyser> MakeUserSignatureSearch() {
    auto analyser =
        std::make_unique<CustomFileAnalyser>(CustomFileAnalyser::ScriptFolder(), CCustomHeaderManage::Use::CarvingOnly);
    if (analyser->Headers().Count() == 0) return nullptr;
    return analyser;
}
