// Drawings of the AC10xx family. Layouts AC1012 to AC1015 state their
// sections' positions in the header; AC1018, AC1021 and AC1024 are measured by
// finding, near the end, a second copy of the 16-byte block at byte 128.
// AC1009 drawings are recognised but never sized.
#pragma once

#include <cstdint>

#include "carving/analysers/IRawFileAnalyser.h"

class SectorWindow;
namespace document {
struct DwgEndBlockSearch;
}

class FileDWGAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 24;

    FileDWGAnalyser() : IRawFileAnalyser(kTypeId) {}

    // One of eight version strings followed by two zero bytes.
    int Match(SectorView sector, CRawFileInfo* record) override;
    // Dispatches on the version to the routine of its layout.
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;

private:
    int SizeByLocators(CRawFileInfo* record, SectorWindow& window);
    int SizeAC1018(CRawFileInfo* record, SectorWindow& window);
    int SizeAC1021(CRawFileInfo* record, SectorWindow& window);
    int SizeAC1024(CRawFileInfo* record, SectorWindow& window);
    int SizeByEndBlock(CRawFileInfo* record, SectorWindow& window, const document::DwgEndBlockSearch& search) const;

    // The sector size of the device of the current Analyse (512 when the
    // device gives none); one instance analyses one file at a time.
    std::int64_t m_sectorSize = 0;
};
