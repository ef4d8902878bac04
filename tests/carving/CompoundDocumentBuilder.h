// Compound documents built byte by byte for the carving tests: a header, a
// directory sector and FAT and DIFAT sectors placed where a test wants them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

class CompoundDocumentBuilder {
public:
    // A file of the header and `sectors` compound sectors, all zero, with an
    // empty DIFAT (all 109 header entries free, no DIFAT chain).
    explicit CompoundDocumentBuilder(std::uint32_t sectors);

    void SetHeaderFat(int index, std::uint32_t fatSector);
    void SetFirstDifat(std::uint32_t sector);
    void SetDirectory(std::uint32_t sector);
    // The 32-bit entry `index` of compound sector `sector` (FAT, DIFAT).
    void SetEntry(std::uint32_t sector, int index, std::uint32_t value);
    void FillEntries(std::uint32_t sector, std::uint32_t value);
    void SetName(std::uint32_t directorySector, int entry, const std::u16string& name);
    void SetRootClassId(std::uint32_t directorySector, std::uint8_t fill);

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::uint8_t* At(std::uint32_t sector, std::size_t offset);
    std::vector<std::uint8_t> bytes_;
};

// A well-formed document: directory in sector 0 with the given names, then
// `fatSectors` FAT sectors (the ones past 109 listed by DIFAT sectors that
// follow them), every sector in use up to `usedInLast` entries of the last
// FAT sector.
std::vector<std::uint8_t> BuildCompoundDocument(const std::vector<std::u16string>& names, std::uint32_t fatSectors,
                                                std::uint32_t usedInLast);

}  // namespace qvtest
