// Gathers the file entry sets of exFAT directory clusters: a file entry, its
// stream extension and its name entries become one ExFatEntrySet once every
// secondary entry it announced has been met in order (and, for a set with
// reserved fields set or spare entries, its checksum matches). The name
// comes from the name entries its length needs; the set's entries past
// those are spares (see ExFatSetName).
#pragma once

#include "fs/fat/ExFatEntrySet.h"
#include "fs/fat/ExFatSetBytes.h"
#include "fs/fat/ExFatSetName.h"
#include "platform/os/ByteReader.h"

#include <cstdint>
#include <string>
#include <vector>

class ExFatFolderReader {
public:
    // s: log2 of the sector size, c: log2 of the cluster size in bytes,
    // deviceSectors: the device's sector count (for the stream entry checks).
    void Configure(std::uint32_t sectorShift, std::uint32_t clusterShift, std::uint64_t deviceSectors);
    // The sector of cluster 2, for the end of a stream whose length runs
    // past the device: such a set is kept, its length cut at the device's
    // end and marked clipped (0 until told).
    void SetClusterHeap(std::uint64_t clusterHeapSector) { m_clusterHeap = clusterHeapSector; }
    // Drops the set in progress.
    void Reset();
    // Handles the 32-byte entries of `entries` in order while they are valid;
    // `position` is the sector recorded for sets whose file entry lies here.
    // False when an entry of an unknown type or a failing test ended it.
    bool ParseCluster(platform::Bytes entries, std::uint64_t position);

    bool OnFileEntry(platform::Bytes entry, std::uint64_t position);
    bool OnStreamEntry(platform::Bytes entry);
    bool OnNameEntry(platform::Bytes entry);
    // Always passes: the label is not needed for the listing.
    bool OnLabelEntry(platform::Bytes entry);
    // Whether `entry` is a spare entry of the set in progress: its name is
    // whole and its secondary count covers more entries.
    bool IsSpareOfSet(platform::Bytes entry) const;
    void OnSpareEntry(platform::Bytes entry);

    // The sets finished so far, in the order they were finished.
    std::vector<ExFatEntrySet>& GetEntryList() { return m_finished; }
    void ClearList() { m_finished.clear(); }

private:
    // Bytes from the cluster's first sector to the device's end; 0 when it
    // lies past the end or is no data cluster.
    std::uint64_t BytesToDeviceEnd(std::uint32_t firstCluster) const;
    // The set's last secondary entry was met: it is kept when its bytes
    // allow (see ExFatSetBytes::Accepts), and the next set begins.
    void FinishSet();

    ExFatEntrySet m_set;
    ExFatSetBytes m_setBytes;
    ExFatSetName m_name;
    std::vector<ExFatEntrySet> m_finished;
    std::uint64_t m_deviceSectors = 0;
    std::uint64_t m_clusterHeap = 0;
    std::uint32_t m_clusterShift = 0;
    std::uint32_t m_sectorShift = 0;
};
