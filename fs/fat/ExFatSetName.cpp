/*
 * Gathers a name from consecutive name entries up to its announced length, and recognises entries
 * that may follow it as spares.
 */
#include "fs/fat/ExFatSetName.h"

#include "fs/fat/ExFatDirEntryLayout.h"

namespace {
constexpr std::size_t kNameUnitsPerEntry = 15;
constexpr std::uint8_t kSecondary = 0x40;  // bit 6 of the type: a secondary entry
}  // namespace

void ExFatSetName::Start(std::uint8_t nameLength) {
    m_units.clear();
    m_length = nameLength;
}

void ExFatSetName::Add(platform::Bytes nameEntry) {
    const platform::ByteReader r(nameEntry);
    // A length of 20 takes 15 units from the first entry and 5 from the second.
    for (std::size_t i = 0; i < kNameUnitsPerEntry && !Complete(); ++i) {
        const char16_t unit = r.U16Or(offsetof(ExFatNameEntryLayout, fileName) + 2 * i);
        if (unit == 0) break;
        m_units += unit;
    }
}

bool IsSpareSecondaryEntry(platform::Bytes entry) {
    if (entry.size() < kExFatEntrySize) return false;
    const std::uint8_t type = entry[0];
    // Setting the in-use bit first excludes used and unused stream entries with one comparison.
    return type == 0 || ((type & kSecondary) != 0 && (type | kExFatInUse) != kExFatStream);
}
