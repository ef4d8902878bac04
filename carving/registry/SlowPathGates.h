// The slow-path analysers of the active list with their gates (see
// MatchGate), in the list's order: the signature search asks an analyser
// about a sector only when the sector holds one of its gate's bytes, a test
// of one byte in place of a call for nearly every sector of a disk.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "carving/analysers/IRawFileAnalyser.h"

class SlowPathGates {
public:
    void Build(const std::vector<std::unique_ptr<IRawFileAnalyser>>& analysers);

    // The first analyser, in the list's order, whose gate the sector passes
    // and that `take` takes the sector for; null when there is none.
    template <class Take>
    IRawFileAnalyser* Find(SectorView sector, Take&& take) const {
        for (const Entry& e : entries_)
            if (e.Admits(sector) && take(*e.analyser)) return e.analyser;
        return nullptr;
    }

private:
    struct Entry {
        IRawFileAnalyser* analyser = nullptr;
        std::uint32_t offset = 0;
        std::array<std::uint64_t, 4> bytes{};  // a bit for each byte value the gate lets through

        // A sector too short to hold the offset is let through: Match decides.
        bool Admits(SectorView sector) const {
            if (offset >= sector.size()) return true;
            const std::uint8_t b = sector[offset];
            return (bytes[b >> 6] >> (b & 63)) & 1;
        }
    };
    std::vector<Entry> entries_;
};
