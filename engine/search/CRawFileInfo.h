// The record of one carved file: where it starts, how long it is, its file
// type and the analyser that recognised it. Made by the signature search and
// owned by the carved-file store.
#pragma once

#include <cstdint>
#include <string>

class IRawFileAnalyser;

class CRawFileInfo {
public:
    CRawFileInfo() = default;
    CRawFileInfo(const CRawFileInfo&) = delete;
    CRawFileInfo& operator=(const CRawFileInfo&) = delete;
    virtual ~CRawFileInfo() = default;

    std::int64_t GetStartSector() const { return startSector; }
    int GetTypeId() const { return typeId; }

    std::int64_t startSector = 0;
    std::int64_t size = 0;  // 0 while not known
    int typeId = 0;
    std::uint16_t analyserType = 0xFFFF;
    std::string texts[3];
    int code = -1;
    IRawFileAnalyser* analyser = nullptr;  // borrowed from the analyser registry
};
