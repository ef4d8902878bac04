#include "carving/analysers/IRawFileAnalyser.h"

#include "engine/search/CRawFileInfo.h"

int IRawFileAnalyser::Analyse(CRawFileInfo*, IStorageDevice*) { return 1; }

void IRawFileAnalyser::GetCodeAndText(int* code, std::string& text) {
    if (code) *code = -1;
    text.clear();
}

void IRawFileAnalyser::GetTwoValues(std::int64_t* first, std::int64_t* second) {
    if (first) *first = 0;
    if (second) *second = 0;
}

bool SizeByWalk(IRawFileAnalyser& analyser, CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return false;
    bool walked = true;
    try {
        analyser.Analyse(record, device);
    } catch (...) {
        walked = false;
    }
    record->SetSize(analyser.Session().CutWalkedSize(record->GetSize()));
    return walked;
}
