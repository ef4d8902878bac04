// The magic map of the registry: owned analysers by the first four bytes of a
// sector, in key order, with a 256-entry table on the first byte in front of
// it, so that a sector whose first byte starts no key costs one index and no
// map search.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "carving/analysers/IRawFileAnalyser.h"

class MagicDispatch {
public:
    using Map = std::map<std::uint32_t, std::unique_ptr<IRawFileAnalyser>>;

    // Adds an analyser under a key; a key already held keeps its analyser.
    void Insert(std::uint32_t key, std::unique_ptr<IRawFileAnalyser> analyser);
    void Clear();

    // The analyser whose key is the sector's first four bytes, or null (also
    // for a view shorter than four bytes).
    IRawFileAnalyser* Find(SectorView sector) const;

    const Map& Entries() const { return map_; }
    bool Empty() const { return map_.empty(); }
    std::size_t Size() const { return map_.size(); }

private:
    struct Entry {
        std::uint32_t key;
        IRawFileAnalyser* analyser;
    };
    Map map_;
    std::array<std::vector<Entry>, 256> byFirstByte_;
};
