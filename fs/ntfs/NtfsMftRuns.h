// The located $MFT of a volume: the sector of its record, its run list and
// the cluster size estimated from it, used to turn record numbers into sectors.
#pragma once

#include "fs/ntfs/NtfsLayout.h"
#include "fs/ntfs/NtfsRunList.h"

#include <cstdint>
#include <memory>

class CNTFSRecordView;
class IRSData;

class CNTFSMftRuns {
public:
    // Estimates the sectors per cluster (must come out non-zero) and decodes
    // the $DATA runs; true when the list is not empty.
    bool Load(const CNTFSRecordView& view, std::int64_t recordSector);
    bool LoadFromBytes(ntfs::Bytes image, std::int64_t recordSector);

    const CNTFSRunList& GetRuns() const { return m_runs; }
    // For a $MFT spread over extension records, whose runs are gathered from
    // several records rather than loaded from one.
    CNTFSRunList& GetMutableRuns() { return m_runs; }
    std::int64_t GetFirstLcn() const { return m_runs.VcnToLcn(0); }
    std::int64_t GetRecordSector() const { return m_recordSector; }
    std::uint8_t GetSectorsPerCluster() const { return m_sectorsPerCluster; }
    std::uint8_t GetSectorsPerRecord() const { return m_sectorsPerRecord; }
    void SetSectorsPerRecord(std::uint8_t n) { m_sectorsPerRecord = n; }
    void CopyRunsTo(CNTFSRunList& list) const { m_runs.CopyTo(list); }

    // Record sector (8), sectors per record (1), sectors per cluster (1), runs.
    void Save(IRSData& stream) const;
    void Load(IRSData& stream);

private:
    std::int64_t m_recordSector = -1;
    CNTFSRunList m_runs;
    std::uint8_t m_sectorsPerRecord = 2;
    std::uint8_t m_sectorsPerCluster = 0;
};

// The object when Load succeeds and VCN 0 maps; else null.
std::unique_ptr<CNTFSMftRuns> CreateNTFSMftRuns(const CNTFSRecordView& view, std::int64_t recordSector);
