/*
 * Fills the object from a $MFT record or from a stream written by Save, and offers a factory that
 * hands out only objects whose run list maps VCN 0. Loading from a record leaves the sectors per
 * record as they were, so a caller that needs another value sets it.
 */
#include "fs/ntfs/NtfsMftRuns.h"

#include "engine/RSStreamIO.h"
#include "fs/ntfs/NtfsDataRuns.h"
#include "fs/ntfs/NtfsRecord.h"

#include <algorithm>

bool CNTFSMftRuns::Load(const CNTFSRecordView& view, std::int64_t recordSector) {
    std::uint8_t spc = 0;
    // Leaving here keeps the old contents; past this point they are overwritten, even when the new
    // run list comes out empty and false is returned.
    if (!EstimateNTFSSectorsPerCluster(view, spc) || spc == 0) return false;
    m_sectorsPerCluster = spc;
    m_runs.Clear();
    DecodeNTFSRecordDataRuns(view, m_runs, false, nullptr);
    m_recordSector = recordSector;
    return !m_runs.IsEmpty();
}

bool CNTFSMftRuns::LoadFromBytes(ntfs::Bytes image, std::int64_t recordSector) {
    CNTFSRecordView view(image);
    return Load(view, recordSector);
}

void CNTFSMftRuns::Save(IRSData& stream) const {
    WriteStreamLE<std::int64_t>(stream, m_recordSector);
    WriteStreamLE<std::uint8_t>(stream, m_sectorsPerRecord);
    WriteStreamLE<std::uint8_t>(stream, m_sectorsPerCluster);
    m_runs.Save(stream);
}

void CNTFSMftRuns::Load(IRSData& stream) {
    m_recordSector = ReadStreamLE<std::int64_t>(stream);
    m_sectorsPerRecord = ReadStreamLE<std::uint8_t>(stream);
    m_sectorsPerCluster = ReadStreamLE<std::uint8_t>(stream);
    m_runs.Clear();
    m_runs.Load(stream);
}

std::unique_ptr<CNTFSMftRuns> CreateNTFSMftRuns(const CNTFSRecordView& view, std::int64_t recordSector) {
    auto runs = std::make_unique<CNTFSMftRuns>();
    if (!runs->Load(view, recordSector) || runs->GetFirstLcn() == -1) return nullptr;
    return runs;
}
