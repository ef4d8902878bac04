/*
 * Measures a file by testing its sectors for zeros at their end, and keeps the stretch passed for
 * the next Walk. Walk asks From for a known run, reads on from its end if that is still open, and
 * gives the joined run to Remember.
 */
#include "carving/toolkit/ZeroEndRun.h"

#include <algorithm>

#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"

std::optional<ZeroEndRun::Reach> ZeroEndRun::From(IStorageDevice* device, std::int64_t sector) const {
    // A sector equal to next is let in too, so a walk starting right at the run's end extends it.
    if (first_ < 0 || sector < first_ || sector > reach_.next) return std::nullopt;
    const std::vector<std::uint8_t> first = ReadDeviceSector(device, first_);
    if (first.empty() || first != firstSector_) return std::nullopt;
    return reach_;
}

void ZeroEndRun::Remember(IStorageDevice* device, std::int64_t first, Reach reach) {
    first_ = -1;
    firstSector_ = ReadDeviceSector(device, first);
    if (firstSector_.empty() || reach.next < first || (reach.next == first && !reach.endsInZeros)) return;
    first_ = first;
    reach_ = reach;
}

std::int64_t ZeroEndRun::Walk(SectorWindow& window, IStorageDevice* device, std::int64_t fileStart,
                              std::int64_t firstTested, std::int64_t limitSectors, std::uint64_t zeros) {
    const std::uint64_t sectorSize = window.SectorSize();
    std::int64_t sector = firstTested;
    if (sector >= limitSectors) return sector;
    std::int64_t runFirst = fileStart + sector;
    // A run tested for another count of zeros proves nothing for this one.
    const auto known = zeros == zeros_ ? From(device, fileStart + sector) : std::nullopt;
    if (known) {
        // The run keeps its old first sector: after [100, 150), a file at 120 reads on from 150,
        // and if sector 180 ends in zeros, its length is 61 and the run remembered starts at 100.
        runFirst = first_;
        const std::int64_t next = known->next - fileStart;
        if (next >= limitSectors) return limitSectors;
        if (known->endsInZeros) return next + 1;
        sector = next;
    }
    bool endsInZeros = false;
    while (sector < limitSectors) {
        const auto zeroEnd =
            SectorEndsInZeros(window.GetSector(static_cast<std::uint64_t>(sector) * sectorSize), sectorSize, zeros);
        if (!zeroEnd) break;
        if (*zeroEnd) {
            endsInZeros = true;
            break;
        }
        ++sector;
    }
    zeros_ = zeros;
    Remember(device, runFirst, Reach{fileStart + sector, endsInZeros});
    return sector + (endsInZeros ? 1 : 0);
}
