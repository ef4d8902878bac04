/*
 * Collects the raw entries of one set and keeps a single flag, set once and held until the next
 * Start or Clear, that says whether the checksum must decide. Additions before Start are dropped.
 */
#include "fs/fat/ExFatSetBytes.h"

#include "fs/fat/ExFatDirEntries.h"
#include "fs/fat/ExFatDirEntryLayout.h"

void ExFatSetBytes::Start(platform::Bytes fileEntry) {
    m_bytes.assign(fileEntry.begin(), fileEntry.end());
    m_guarded = false;
}

void ExFatSetBytes::Add(platform::Bytes entry) {
    if (m_bytes.empty()) return;
    m_bytes.insert(m_bytes.end(), entry.begin(), entry.end());
    m_guarded = m_guarded || StreamReservedFieldsSet(entry) || NameEntryHoldsForbiddenCharacter(entry);
}

void ExFatSetBytes::AddSpare(platform::Bytes entry) {
    if (m_bytes.empty()) return;
    m_bytes.insert(m_bytes.end(), entry.begin(), entry.end());
    m_guarded = true;
}

void ExFatSetBytes::Clear() {
    m_bytes.clear();
    m_guarded = false;
}

bool ExFatSetBytes::Accepts() const {
    if (!m_guarded) return true;
    // The file entry comes first in the buffer, so its stored checksum is the little-endian value
    // at byte 2.
    const std::uint16_t stored = platform::le16(m_bytes, 2).value_or(0);
    return ExFatEntrySetChecksumMatches(m_bytes, m_bytes.size(), stored);
}
