// What the NTFS deep search learns from MFT records ("FILE") and folder index
// buffers ("INDX") found anywhere on a device: a buffer and the record of the
// folder that owns it place a partition (the buffer's sector against the
// cluster the folder's allocation names); every record goes to the metadata
// detectors, is noted in the record runs the partition trees are read back
// from, may be shown at once as a found node, and gives directory-entry
// evidence. Each sector comes with the bytes after it, across a block's end
// (the deep block's look-ahead), so a record or buffer is always read whole
// unless the device ends inside it. One per scan, owned by the deep search.
#pragma once

#include "engine/content/DirEntryEvidence.h"
#include "fs/ntfs/NtfsCandidateMaking.h"
#include "fs/ntfs/NtfsDeepEvidence.h"
#include "fs/ntfs/NtfsLayout.h"
#include "fs/ntfs/NtfsRunList.h"
#include "storage/KeptSectors.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class CNTFSRecordView;

// A valid index buffer: where it lies and the folder that owns it.
struct NtfsIndexBufferInfo {
    std::int64_t sector = 0;
    std::int64_t vcn = 0;
    std::int64_t lsn = 0;
    std::int64_t folder = -1;  // parent reference of its first entry
};

// A folder record whose index allocation is non-resident: the runs that place
// its index buffers.
struct NtfsFolderAllocation {
    std::int64_t recordSector = -1;
    CNTFSRunList runs;
    std::int64_t lsn = 0;
    std::int64_t folder = -1;
    std::uint8_t sectorsPerCluster = 0;
};

// The records at firstSector + 2k for k below count (two 512-byte sectors each).
struct NtfsRecordRun {
    std::int64_t firstSector = 0;
    std::int64_t count = 0;
    bool operator==(const NtfsRecordRun&) const = default;
};

// Answers of AnalyzeFileRecordSector.
enum class NtfsRecordStep { kValid = 0, kNotRecord = 2 };

class NtfsRecordEvidence {
public:
    static constexpr std::size_t kIndexBytes = 4096;
    // Records of $MFT or $MFTMirr beyond this many are no longer noted.
    static constexpr std::size_t kMaxListEntries = 500000;

    // A valid base record (not a metadata file test: the sink decides) to be
    // shown at once; its bytes are fixed up.
    using NodeSink = std::function<void(ntfs::Bytes record, std::int64_t sector)>;

    NtfsRecordEvidence(NtfsDeepEvidence& deep, const NtfsDeviceGeometry& device) : deep_(deep), device_(device) {}

    void SetNodeSink(NodeSink sink) { sink_ = std::move(sink); }
    // The scan's look-up of the type a name promises (directory-entry evidence).
    void SetFileTypeLookup(const FileTypeIdLookup& lookup) { dirEntries_.SetLookup(lookup); }

    // A sector that is neither a boot sector nor a restart page; `window` runs
    // from it over the following sectors, across a block's end (16 sectors,
    // fewer where the device ends).
    void AnalyzeIndexSectors(std::int64_t sector, ntfs::Bytes window);
    // Every sector; `window` as above.
    NtfsRecordStep AnalyzeFileRecordSector(std::int64_t sector, ntfs::Bytes window);

    // Drops the folder and index-buffer sets and the directory-entry evidence
    // (after the scan); the record runs and kept records stay for the trees.
    void ClearScanSets();

    std::vector<NtfsRecordRun>& RecordRuns() { return runs_; }
    const std::vector<NtfsRecordRun>& RecordRuns() const { return runs_; }
    // The sectors of every valid record the scan read (bounded): the trees
    // take them where the disk no longer gives them.
    const KeptSectors& Kept() const { return kept_; }
    const DirEntryEvidenceList& DirEntries() const { return dirEntries_; }
    const std::multimap<std::int64_t, NtfsIndexBufferInfo>& IndexBuffers() const { return indexBuffers_; }
    const std::multimap<std::int64_t, NtfsFolderAllocation>& Folders() const { return folders_; }

private:
    void AnalyzeIndexBuffer(std::int64_t sector, ntfs::Bytes buffer);
    // True when the record is valid.
    bool AnalyzeRecordBytes(std::int64_t sector, ntfs::Bytes record);
    void AnalyzeFolderRecord(std::int64_t sector, const CNTFSRecordView& view);
    void AnalyzeOrdinaryRecord(std::int64_t sector, const CNTFSRecordView& view);
    void PlaceFromBuffer(const NtfsIndexBufferInfo& buffer, const NtfsFolderAllocation& folder);
    void NoteRecord(std::int64_t sector, bool newRun);
    void KeepRecord(std::int64_t sector, ntfs::Bytes record);
    void NoteDirEntry(std::int64_t sector, const CNTFSRecordView& view);

    NtfsDeepEvidence& deep_;
    NtfsDeviceGeometry device_;
    NodeSink sink_;
    std::multimap<std::int64_t, NtfsIndexBufferInfo> indexBuffers_;
    std::multimap<std::int64_t, NtfsFolderAllocation> folders_;
    std::vector<NtfsRecordRun> runs_;
    KeptSectors kept_;
    DirEntryEvidenceList dirEntries_;
};
