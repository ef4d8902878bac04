#include "fs/fat/FatDirSectorAnalysis.h"

#include "fs/fat/FatDirEntryLayout.h"

#include <algorithm>

namespace {

// Blanks pad a short name's base and extension at their ends only.
bool BlankPaddedAtEnd(platform::Bytes part) {
    const auto blank = std::find(part.begin(), part.end(), std::uint8_t{0x20});
    return std::all_of(blank, part.end(), [](std::uint8_t b) { return b == 0x20; });
}

// What a FAT driver writes into a folder, beyond what IsValid asks of every
// entry: a long-name slot has its order 1..20 (deleted: E5), its type byte
// and cluster field zero; a short entry has the attributes of a file, a
// folder or a volume label (the label bit alone, or with the archive bit),
// a start cluster below the marks, and a name without dots (but "." and
// "..") whose blanks only pad its base and extension. The ends of text and
// program files, cut off by zeros, pass IsValid but not this.
bool LooksLikeFolderEntry(const CFATDirEntry& entry) {
    const platform::Bytes b = entry.GetBytes();
    if (b.size() < kFatDirEntrySize) return false;
    if (entry.IsLongName()) {
        const std::uint8_t order = b[0] & 0xBF;
        return (b[0] == 0xE5 || (order >= 1 && order <= 20)) && b[12] == 0 && b[26] == 0 && b[27] == 0;
    }
    const std::uint8_t attr = entry.GetAttributeByte();
    if (attr & 0xC0) return false;
    if (attr & 0x08) return attr == 0x08 || attr == 0x28;
    if (entry.GetStartCluster() > 0x0FFFFFF6) return false;
    // "." and ".." (a damaged one too, its folder bit lost).
    if (entry.NameEquals(".       ", "   ") || entry.NameEquals("..      ", "   ")) return true;
    const platform::Bytes name = b.first(11);
    return std::find(name.begin(), name.end(), std::uint8_t{'.'}) == name.end() && BlankPaddedAtEnd(name.first(8)) &&
           BlankPaddedAtEnd(name.subspan(8, 3));
}

}  // namespace

bool FatDirSectorAnalysis::Analyze(platform::Bytes cluster, CFatFolderAnalyzeCB* callback, void* user) {
    m_kind = m_entryCount = m_selfCluster = m_parentCluster = m_highestCluster = 0;
    bool bad = false, dotSeen = false, dotDotSeen = false;
    std::uint32_t lastCluster = 0xFFFFFFFF;
    std::int32_t runStart = -1;

    const std::size_t length = std::min<std::size_t>(m_byteLength, cluster.size());
    CFATDirEntry entry;
    entry.SetChecks(m_checks);
    for (std::size_t off = 0, index = 0; off + kFatDirEntrySize <= length; off += kFatDirEntrySize, ++index) {
        auto bytes = cluster.subspan(off, kFatDirEntrySize);
        entry.Rebind(bytes);
        if (!entry.IsValid(true) || !LooksLikeFolderEntry(entry)) {
            // An all-zero slot after real entries is the clean end of a folder.
            bad = (m_entryCount > 0 || (dotSeen && dotDotSeen)) ? !IsAllZeroEntry(bytes) : true;
            break;
        }
        if (entry.IsLongName()) {
            if (runStart < 0) runStart = static_cast<std::int32_t>(index);
            continue;
        }
        if (entry.IsVolumeLabel()) runStart = -1;

        std::uint32_t start = entry.GetStartCluster();
        m_highestCluster = std::max(m_highestCluster, start);

        if (index == 0 && IsDotEntry(entry)) {
            m_selfCluster = start;
            dotSeen = true;
            runStart = -1;
            continue;
        }
        if (index == 1 && IsDotDotEntry(entry)) {
            m_parentCluster = start;
            dotDotSeen = true;
            runStart = -1;
            continue;
        }
        if (dotDotSeen && runStart >= 0 && start == m_parentCluster) runStart = -1;

        if (callback)
            callback->OnDirEntry(*this, entry, runStart, static_cast<std::int32_t>(index),
                                 (dotSeen && dotDotSeen) ? 1 : 0, user);
        runStart = -1;

        if (!entry.IsDeleted()) {
            if (start == lastCluster) {
                bad = true;
                break;
            }
            lastCluster = start;
        }
        ++m_entryCount;
    }

    if (dotSeen && dotDotSeen) {
        m_kind = kDotEntries;
    } else if (m_entryCount > 0 && !bad) {
        m_kind = kEntries;
        m_selfCluster = m_parentCluster = 0;
    } else {
        m_kind = kNotDirectory;
        m_selfCluster = m_parentCluster = m_entryCount = m_highestCluster = 0;
    }
    return m_kind != kNotDirectory;
}
