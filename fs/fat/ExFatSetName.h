// The name of one exFAT entry set: its stream entry's name length says how
// many name entries hold it. A set renamed in place to a shorter name keeps
// its secondary count, so the entries past those (zeroed, or name entries
// with no characters or the old name's rest) are spares: they are part of
// the set and its checksum, never part of its name, and never end a folder.
#pragma once

#include "platform/os/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <string>

class ExFatSetName {
public:
    // A new set whose stream entry gives `nameLength` units (0: unknown, the
    // name then runs through every name entry of the set).
    void Start(std::uint8_t nameLength);
    void Clear() { *this = ExFatSetName{}; }
    // The next name entry of the set, in order.
    void Add(platform::Bytes nameEntry);
    // Whether the name entries its length needs were met: the set's further
    // secondary entries are spares.
    bool Complete() const { return m_length != 0 && m_units.size() >= m_length; }
    const std::u16string& Units() const { return m_units; }

private:
    std::u16string m_units;
    std::size_t m_length = 0;
};

// Whether `entry` may be a spare entry of a set: a zeroed entry, or a
// secondary entry other than a stream entry, in use or not (a writer may
// mark a spare unused in a set in use). The set's checksum must then match.
bool IsSpareSecondaryEntry(platform::Bytes entry);
