// Copies of one folder's entry sets: the same records written again at
// another place (a folder cluster copied by a tool, or left behind when the
// folder moved). A set is known by its name, first cluster, data length,
// in-use bit and attributes; a second set equal in all of them names the same
// bytes and is not listed again.
#pragma once

#include "fs/fat/ExFatDirFragment.h"

#include <cstdint>
#include <set>
#include <string>
#include <tuple>

class ExFatSetCopies {
public:
    // Notes every set of the fragment.
    void Add(const ExFatDirFragment& f);
    // True for a set noted before (a set without clusters is never a copy).
    bool Has(const ExFatEntrySet& set) const;
    // Notes the set; true when it was noted before.
    bool Repeat(const ExFatEntrySet& set);
    // True when the fragment has sets with clusters and every one of them
    // was noted.
    bool HoldsAll(const ExFatDirFragment& f) const;

private:
    using Key = std::tuple<std::uint32_t, std::uint64_t, std::uint8_t, std::uint16_t, std::string>;
    static Key KeyOf(const ExFatEntrySet& set);
    std::set<Key> m_keys;
};
