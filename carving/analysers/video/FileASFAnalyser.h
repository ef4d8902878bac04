// Advanced Systems Format files: the Header Object GUID at the first byte;
// sized by the walk over the Header, Data and optional Simple Index Objects,
// and told apart as WMV (video), WMA (audio only) or plain ASF from the
// stream types the header declares.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

class FileASFAnalyser final : public IRawFileAnalyser {
public:
    FileASFAnalyser() : IRawFileAnalyser(6) {}
    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;

    // The type an area of header bytes gives a record of type `typeId`: 8
    // (WMV) for video without command or binary streams, 7 (WMA) for audio
    // without video, else `typeId`. `found` tells whether the area held the
    // stream properties at all.
    static int SubType(SectorView area, int typeId, bool* found);
    // The Header Object is classified from at most this many first bytes.
    static constexpr std::uint64_t kClassifyBytes = 20480;
};
