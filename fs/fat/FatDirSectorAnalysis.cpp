#include "fs/fat/FatDirSectorAnalysis.h"

#include "fs/fat/FatDirEntryLayout.h"

#include <algorithm>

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
        if (!entry.IsValid(true)) {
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
